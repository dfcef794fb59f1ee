#include "core/async.h"

#include "core/crash_log.h"

namespace talvix {
namespace {
QCoro::Task<> guarded(QCoro::Task<> task, QString place) {
    try {
        co_await std::move(task);
    } catch (...) {
        CrashLog::recordCurrent(place);
    }
}
} // namespace

void spawn(QCoro::Task<> task, QString place) { guarded(std::move(task), std::move(place)); }

} // namespace talvix
