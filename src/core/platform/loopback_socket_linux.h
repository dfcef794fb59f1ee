#pragma once

#include <QtGlobal>
#include <cstdint>
#include <optional>
#include <vector>

namespace talvix {

// One end of a loopback TCP connection as the kernel reports it.
struct LoopbackSocket {
    std::uint32_t uid = 0;   // the socket's owner
    std::uint64_t inode = 0; // the socket's inode ("socket:[inode]" under /proc/<pid>/fd)
    int state = 0;           // TCP_ESTABLISHED, TCP_LISTEN, ...
};

// The socket at 127.0.0.1:`localPort` of the connection to 127.0.0.1:`remotePort`, asked of the
// kernel for that one socket (sock_diag): microseconds, where the /proc/net tables cost
// milliseconds a read. Without a connection the kernel may answer with the port's listener. None
// when the kernel cannot answer or finds nothing.
std::optional<LoopbackSocket> askLoopbackSocket(quint16 localPort, quint16 remotePort);

// The owners of the sockets of one family that listen on `port` at an address taking connections
// to 127.0.0.1 (127.0.0.1 or any; in IPv6 any or 127.0.0.1 mapped), as /proc/net/tcp or tcp6 lists
// them. The kernel then walks its listening sockets alone, where reading the table walks every
// connection bucket of the machine too (about 10 ms on a large one). None when it cannot answer.
std::optional<std::vector<std::uint32_t>> askLoopbackListeners(quint16 port, bool ipv6);

} // namespace talvix
