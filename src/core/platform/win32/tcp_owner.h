#pragma once

// Which processes listen where a TCP connection to 127.0.0.1 would arrive, from the system's TCP
// tables.
#include <cstdint>
#include <optional>
#include <vector>

namespace talvix::win32 {

// Owner process ids of the listeners that can take a connection to 127.0.0.1:`port`: IPv4 ones on
// 127.0.0.1 or the any address; only when there is none, IPv6 ones on the any address (a dual
// stack socket) or on 127.0.0.1 mapped into IPv6. Empty when nothing listens or the tables cannot
// be read.
std::vector<std::uint32_t> loopbackListenerPids(std::uint16_t port);

// The one process behind every such listener; none when nothing listens or the listeners belong to
// more than one process.
std::optional<std::uint32_t> loopbackListenerPid(std::uint16_t port);

// The owner process id of the server side of the loopback connection from 127.0.0.1:`clientPort`
// to 127.0.0.1:`serverPort` (the row whose local end is the server port and remote end the client
// port, IPv4 or 127.0.0.1 mapped into IPv6), set up or still in its handshake; none when there is
// no such connection or the tables cannot be read.
std::optional<std::uint32_t> loopbackConnectionPid(std::uint16_t serverPort, std::uint16_t clientPort);

} // namespace talvix::win32
