#include "core/platform/engine_peer.h"

#include "core/platform/listener_owner_rule.h"
#include "core/platform/loopback_socket_linux.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace talvix {
namespace {

// /proc files report no size, so read until the end.
std::string readProcFile(const char* path) {
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer, std::size_t(got));
    }
    ::close(fd);
    return text;
}

// The owner of the server side of the loopback connection 127.0.0.1:`serverPort` ->
// 127.0.0.1:`clientPort`. None when the kernel finds no connection that names its owner: the
// tables decide then.
std::optional<std::uint32_t> askedPeerUid(quint16 serverPort, quint16 clientPort) {
    const auto found = askLoopbackSocket(serverPort, clientPort);
    // Without a connection the kernel answers with the port's listener; a closed connection
    // waiting out its time names no owner.
    if (!found || found->state == TCP_LISTEN || found->state == TCP_TIME_WAIT) {
        return std::nullopt;
    }
    return found->uid;
}

// The effective user does not change while the app runs.
std::uint32_t ownUid() {
    static const auto uid = static_cast<std::uint32_t>(::geteuid());
    return uid;
}

// A question to the kernel about the TCP sockets of one family; the kernel's cookie takes no part
// in the match.
struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

DiagRequest diagRequest(std::uint16_t flags, std::uint32_t sequence, std::uint8_t family) {
    DiagRequest ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = flags;
    ask.header.nlmsg_seq = sequence;
    ask.request.sdiag_family = family;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return ask;
}

bool sendToKernel(int fd, const DiagRequest& ask) {
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return ::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) ==
           ssize_t(sizeof ask);
}

} // namespace

std::optional<LoopbackSocket> askLoopbackSocket(quint16 localPort, quint16 remotePort) {
    // One socket to the kernel for the whole run: a socket of its own for each question cost two
    // more system calls for every engine request. A test's server asks from a thread of its own.
    static std::mutex guard;
    static int fd = -1;
    static std::uint32_t sequence = 0;
    const std::lock_guard lock(guard);
    if (fd < 0) {
        fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        if (fd < 0) {
            return std::nullopt;
        }
    }
    DiagRequest ask = diagRequest(NLM_F_REQUEST, ++sequence, AF_INET);
    ask.request.idiag_states = ~0u;
    ask.request.id.idiag_sport = htons(localPort);
    ask.request.id.idiag_dport = htons(remotePort);
    ask.request.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
    ask.request.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
    if (!sendToKernel(fd, ask)) {
        // A socket gone bad is opened afresh for the next question.
        ::close(fd);
        fd = -1;
        return std::nullopt;
    }
    // The kernel has answered by the time sendto returns. An answer left over from an earlier
    // question (one that failed half-way) carries an older number and is passed over.
    alignas(nlmsghdr) char answer[8192];
    for (;;) {
        const ssize_t got = ::recv(fd, answer, sizeof answer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
        if (got <= 0 || !NLMSG_OK(header, std::uint32_t(got))) {
            return std::nullopt;
        }
        if (header->nlmsg_seq != ask.header.nlmsg_seq) {
            continue;
        }
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
            header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            return std::nullopt;
        }
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
        if (ntohs(found->id.idiag_sport) != localPort || ntohs(found->id.idiag_dport) != remotePort) {
            return std::nullopt;
        }
        return LoopbackSocket{found->idiag_uid, found->idiag_inode, found->idiag_state};
    }
}

std::optional<std::vector<std::uint32_t>> askLoopbackListeners(quint16 port, bool ipv6) {
    // A socket of its own: a dump answers in several parts, which the one-socket questions above
    // would pass over as left-overs. It is asked once per token read, not per request.
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) {
        return std::nullopt;
    }
    DiagRequest ask = diagRequest(NLM_F_REQUEST | NLM_F_DUMP, 1, ipv6 ? AF_INET6 : AF_INET);
    // Listeners only, on this port only: the kernel skips the table of connections.
    ask.request.idiag_states = 1u << TCP_LISTEN;
    ask.request.id.idiag_sport = htons(port);
    std::optional<std::vector<std::uint32_t>> owners;
    if (sendToKernel(fd, ask)) {
        const auto accepted = [ipv6](const inet_diag_msg& found) {
            const auto* words = found.id.idiag_src;
            if (!ipv6) {
                return words[0] == htonl(INADDR_LOOPBACK) || words[0] == htonl(INADDR_ANY);
            }
            const bool any = words[0] == 0 && words[1] == 0 && words[2] == 0 && words[3] == 0;
            const bool mapped = words[0] == 0 && words[1] == 0 && words[2] == htonl(0xFFFF) &&
                                words[3] == htonl(INADDR_LOOPBACK);
            return any || mapped;
        };
        std::vector<std::uint32_t> found;
        alignas(nlmsghdr) char answer[16384];
        bool done = false, failed = false;
        while (!done && !failed) {
            const ssize_t got = ::recv(fd, answer, sizeof answer, 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                failed = true;
                break;
            }
            auto left = std::uint32_t(got);
            for (auto* header = reinterpret_cast<const nlmsghdr*>(answer); NLMSG_OK(header, left);
                 header = NLMSG_NEXT(header, left)) {
                if (header->nlmsg_seq != ask.header.nlmsg_seq) {
                    continue;
                }
                if (header->nlmsg_type == NLMSG_DONE) {
                    done = true;
                    break;
                }
                if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                    header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                    failed = true;
                    break;
                }
                const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
                if (socket->idiag_state == TCP_LISTEN && ntohs(socket->id.idiag_sport) == port &&
                    accepted(*socket)) {
                    found.push_back(socket->idiag_uid);
                }
            }
        }
        if (done && !failed) {
            owners = std::move(found);
        }
    }
    ::close(fd);
    return owners;
}

bool engineListenerTrusted(quint16 port) {
    // The IPv6 listeners count only when no IPv4 one takes the connection.
    if (auto owners = askLoopbackListeners(port, false)) {
        if (owners->empty()) {
            owners = askLoopbackListeners(port, true);
        }
        if (owners) {
            return listenersOwnedBy(*owners, ownUid());
        }
    }
    return loopbackListenerOwnedBy(readProcFile("/proc/net/tcp"), readProcFile("/proc/net/tcp6"), port,
                                   ownUid());
}

bool enginePeerTrusted(quint16 port, quint16 localPort) {
    if (const auto asked = askedPeerUid(port, localPort)) {
        return *asked == ownUid();
    }
    const auto uid = loopbackConnectionPeerUid(readProcFile("/proc/net/tcp"), readProcFile("/proc/net/tcp6"),
                                               port, localPort);
    return uid && *uid == ownUid();
}

} // namespace talvix
