#pragma once

// Wakes the requests that wait for a simulated job (see Waiting in routes.h) when something may
// have ended it early: the test clock moved, a job was cancelled, the engine is stopping. Has its
// own lock, since waiters hold no state lock while they sleep.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace talvix::demo {

class Wakeup {
public:
    void notify() {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        m_wake.notify_all();
    }
    // Waits for a notify (or the stop) at most `limit`.
    void wait(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        const auto generation = m_generation;
        m_wake.wait_for(lock, limit, [&] { return m_stopping || m_generation != generation; });
    }
    void stop() {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
    }
    bool stopping() const {
        std::lock_guard lock(m_mutex);
        return m_stopping;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::uint64_t m_generation = 0;
    bool m_stopping = false;
};

} // namespace talvix::demo
