#include "core/async.h"

#include "core/alive.h"
#include "core/crash_log.h"

namespace talvix {
namespace {
QCoro::Task<> guarded(QCoro::Task<> task, QString place) {
    try {
        co_await std::move(task);
    } catch (const OwnerGone&) {
        // The page it belonged to was left; nothing went wrong.
    } catch (...) {
        CrashLog::recordCurrent(place);
    }
}
} // namespace

void spawn(QCoro::Task<> task, QString place) {
    guarded(std::move(task), std::move(place));
}

} // namespace talvix
