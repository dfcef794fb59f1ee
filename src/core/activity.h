#pragma once

#include <QObject>
#include <qcoro/qcorotask.h>

namespace talvix {

// Counts running background jobs; the shell shows the working mascot while the count is above 0.
class ActivityMonitor : public QObject {
    Q_OBJECT
public:
    int count() const { return m_count; }

    template <typename T> QCoro::Task<T> run(QCoro::Task<T> job) {
        enter();
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(job);
                leave();
                co_return;
            } else {
                T result = co_await std::move(job);
                leave();
                co_return result;
            }
        } catch (...) {
            leave();
            throw;
        }
    }

signals:
    void changed();

private:
    void enter();
    void leave();
    int m_count = 0;
};

ActivityMonitor& activity();

} // namespace talvix
