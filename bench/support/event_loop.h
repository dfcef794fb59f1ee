#pragma once

// Running the event loop from a benchmark: waiting for a task, pumping for a while, and the
// process's CPU clock.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <ctime>
#include <optional>
#include <qcoro/qcorotask.h>

namespace talvix::bench {

// CPU time of the whole process (every thread), in seconds.
inline double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// CPU time of the calling thread (the UI thread), in seconds.
inline double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs the event loop for `ms`, sleeping while nothing happens.
inline void pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The process's CPU use over `ms` of the event loop, in percent of one core.
inline double cpuPercentOver(int ms) {
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    pump(ms);
    return 100.0 * (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0);
}

inline void waitFor(QCoro::Task<> task) {
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    }();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

template <class T> T await(QCoro::Task<T> task) {
    std::optional<T> result;
    auto runner = [&]() -> QCoro::Task<> { result = co_await std::move(task); }();
    while (!result)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::move(*result);
}

} // namespace talvix::bench
