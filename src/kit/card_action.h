#pragma once

// Running one engine action that a card's row started (fix, keep, remove), with the card's
// error toast and clean-up.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

namespace talvix {

// Runs `action`. An engine failure shows its sentence as an error toast over `context`. Then,
// whatever happened and while `owner` lives, `finish` runs; any other failure is passed on
// after it.
QCoro::Task<> runCardAction(QPointer<QObject> owner, QPointer<QWidget> context,
                            std::function<QCoro::Task<>()> action, std::function<void()> finish);

} // namespace talvix
