#include "core/platform/engine_peer.h"

#include "core/platform/listener_owner_rule.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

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

} // namespace

bool engineListenerTrusted(quint16 port) {
    return loopbackListenerOwnedBy(readProcFile("/proc/net/tcp"), readProcFile("/proc/net/tcp6"), port,
                                   static_cast<std::uint32_t>(::geteuid()));
}

bool enginePeerTrusted(quint16 port, quint16 localPort) {
    const auto uid = loopbackConnectionPeerUid(readProcFile("/proc/net/tcp"), readProcFile("/proc/net/tcp6"),
                                               port, localPort);
    return uid && *uid == static_cast<std::uint32_t>(::geteuid());
}

} // namespace talvix
