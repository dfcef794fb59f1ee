/*
 * Finds sockets by walking the process's descriptor numbers and asking the kernel for each one's
 * local and remote address. Both public functions share that walk and differ only in the test they
 * hand it. Matching connections are shut down but not closed, so the descriptors stay with their
 * owner.
 */
#include "connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace talvix::demo {

namespace {

template <typename Match> void dropWhere(int localPort, Match match) {
    const long limit = std::min<long>(sysconf(_SC_OPEN_MAX), 65536);
    for (int fd = 0; fd < limit; ++fd) {
        sockaddr_in local{};
        socklen_t size = sizeof local;
        // Numbers that are closed or belong to something other than a socket fail here, so no list
        // of sockets is needed.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET ||
            ntohs(local.sin_port) != localPort) {
            continue;
        }
        sockaddr_in peer{};
        size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
            continue; // the listening socket
        }
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        if (match(std::string(text), ntohs(peer.sin_port))) {
            shutdown(fd, SHUT_RDWR);
        }
    }
}

} // namespace

void dropConnection(int localPort, const std::string& remoteAddr, int remotePort) {
    dropWhere(localPort,
              [&](const std::string& addr, int port) { return port == remotePort && addr == remoteAddr; });
}

void dropAllConnections(int localPort) {
    dropWhere(localPort, [](const std::string&, int) { return true; });
}

} // namespace talvix::demo
