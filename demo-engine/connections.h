#pragma once

// The HTTP library hides its sockets from handlers; these find them by their addresses.

#include <string>

namespace talvix::demo {

// Shuts the one accepted connection down at once, without an answer.
void dropConnection(int localPort, const std::string& remoteAddr, int remotePort);
// Shuts every accepted connection down, so idle keep-alive waits end at once on shutdown.
void dropAllConnections(int localPort);

} // namespace talvix::demo
