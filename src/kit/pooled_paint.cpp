/*
 * Runs a callable to its end before returning, on a free global-pool thread or else on the calling
 * one.
 */
#include "kit/pooled_paint.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <exception>

namespace talvix {

void paintPooled(const std::function<void()>& work) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        work();
        return;
    }
    QSemaphore done;
    std::exception_ptr failure;
    const bool started = pool->tryStart([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.release();
    });
    if (!started) {
        work();
        return;
    }
    // The lambda borrows this frame's locals, so the frame must outlive it; release() comes after
    // the catch and so runs on a throw too.
    done.acquire();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace talvix
