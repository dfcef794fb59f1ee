#pragma once

#include <QByteArray>
#include <functional>

namespace talvix {

// Picks the event loop before the application object exists. On Linux the app wakes up for its
// status reads and frames alone, and Qt's own loop costs fewer system calls a wake-up than the
// GLib one; GLib's is kept only where something in the process needs it turning: a GTK platform
// theme, whose native dialogs run on GLib's loop. `argv` is the command line Qt will read.
void chooseEventLoop(int argc, char** argv);
// Called once the application object exists (its loop is made then): the programs the app starts
// (the engine, a browser) choose their own.
void forgetEventLoopChoice();

// Whether Qt's GLib event loop is kept, from the environment (`env`: a variable's value, empty
// when unset) and the platform theme given on the command line (empty: none).
bool glibLoopKept(const std::function<QByteArray(const char*)>& env, const QByteArray& themeArgument);

} // namespace talvix
