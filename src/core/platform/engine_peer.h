#pragma once

#include <QtGlobal>

namespace talvix {

// Whether the program listening on 127.0.0.1:`port` may be handed the engine's token. Linux: the
// listening socket belongs to the current user. Windows: the listener's process is the one named
// in "agent.pid". No listener at all is false.
bool engineListenerTrusted(quint16 port);

} // namespace talvix
