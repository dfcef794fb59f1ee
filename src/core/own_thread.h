#pragma once

#include <functional>
#include <qcoro/qcorotask.h>

namespace talvix {

// Runs a check that may block for long (a path on a slow or dead network share) on a thread of
// its own: never the UI thread, and never Qt's global pool, whose threads paint pictures. A check
// that never returns keeps only its own thread. A check that throws counts as false.
QCoro::Task<bool> checkOnOwnThread(std::function<bool()> check);

} // namespace talvix
