#pragma once

#include <QtGlobal>

namespace talvix {

// Whether the program listening on 127.0.0.1:`port` may be handed the engine's token. Linux: the
// listening socket belongs to the current user. Windows: the listener's process is the one named
// in "agent.pid". No listener at all is false.
bool engineListenerTrusted(quint16 port);

// Whether the program at the other end of our connection from 127.0.0.1:`localPort` to
// 127.0.0.1:`port` may be handed the token. A listener checked earlier may have gone and another
// program taken its port since, so each connection is checked before anything is written. Linux:
// the server side of the connection belongs to the current user. Windows: its process is the one
// named in "agent.pid". No such connection is false.
bool enginePeerTrusted(quint16 port, quint16 localPort);

} // namespace talvix
