#include "features/settings/save_queue.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/crash_log.h"

namespace talvix {

SaveQueue::SaveQueue(QString place) : m_shared(std::make_shared<Shared>()), m_place(std::move(place)) {}

void SaveQueue::push(Job job) {
    m_shared->jobs.push_back(std::move(job));
    ++m_shared->pending;
    if (m_shared->running)
        return;
    m_shared->running = true;
    spawn(drain(m_shared, m_place), m_place);
}

int SaveQueue::pending() const {
    return m_shared->pending;
}

QCoro::Task<> SaveQueue::drain(std::shared_ptr<Shared> shared, QString place) {
    while (!shared->jobs.empty()) {
        Job job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        // A job that fails in an unforeseen way is recorded; the changes after it still go.
        try {
            co_await job();
        } catch (const OwnerGone&) {
            // The page that queued it was left; the rest still go.
        } catch (...) {
            CrashLog::recordCurrent(place);
        }
        --shared->pending;
    }
    shared->running = false;
}

} // namespace talvix
