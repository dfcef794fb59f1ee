#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace talvix {

// Runs a task without awaiting it. Whatever it throws is written to the crash log under
// `place` ("background" by default) and goes no further: nothing may reach the event loop.
void spawn(QCoro::Task<> task, QString place = QStringLiteral("background"));

} // namespace talvix
