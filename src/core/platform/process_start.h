#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace talvix {

// Starts `program` (looked up on the PATH, never through a shell) with an argument list and
// completes once it is running (true) or could not be started (false). Unlike waiting for
// QProcess::started alone, a failed start ends the wait at once.
QCoro::Task<bool> startProcess(QProcess& process, const QString& program, const QStringList& arguments);

} // namespace talvix
