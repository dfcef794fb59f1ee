#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

namespace talvix {

// The modal Help dialog over the window of `context`; completes when it is closed.
QCoro::Task<> showHelp(QWidget* context);
// The modal About dialog; `engineVersion` is none until a status has been read.
QCoro::Task<> showAbout(QWidget* context, std::optional<QString> engineVersion);

} // namespace talvix
