#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace talvix {

// The engine program that belongs to the app installed in `programFolder` (this platform's
// search rules, engine_search_rule.h), or none. Looks at the disk on every call.
std::optional<QString> engineProgramIn(const QString& programFolder);

// Starts the engine detached from the app with the single argument "agent": no standard streams,
// working folder and environment inherited, not ended with the app. False when the system
// refuses to start it.
bool startEngineDetached(const QString& program);

// Whether the process that `pidFileText` names is alive, this user's and runs the engine program.
bool engineProcessRunning(const QByteArray& pidFileText);

// Ends the engine process that `pidFileText` (the text of "agent.pid") names, but only when that
// process is this user's and runs the engine program; true only when it was ended. Never raises.
QCoro::Task<bool> endEngineProcess(QByteArray pidFileText);

} // namespace talvix
