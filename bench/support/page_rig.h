#pragma once

// What the page benchmarks set up alike: the demo engine with a client (and, when asked, the
// status controller the pages read), and a shown window with a column layout whose animation gate
// has the user's focus, as a page sits in the app.
//
//   struct Rig : bench::EngineRig, bench::PageWindow {
//       Rig() : EngineRig(EngineRig::withStatus) {}
//   };
//   rig.window->layout()->addWidget(new SomePage(*rig.status));
//   bench::waitUntil([&] { return page->loaded(); });
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "demo_engine.h"
#include "event_loop.h"
#include "kit/app_theme.h"
#include "kit/pause_when_hidden.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <string>

namespace talvix::bench {

// Resident memory of this process in MB (VmRSS).
inline double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Runs the event loop until `done`; false when `ms` passed first.
inline bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Listed first among a rig's bases: the theme is set before anything is made.
struct ThemeFirst {
    explicit ThemeFirst(bool dark) { AppTheme::instance().setDark(dark, false); }
};

// The figures of a step timed on each run: the mean and the slowest in wall time, and the slowest
// in the process's CPU time, which is what the step costs whatever else runs on the machine.
struct Timings {
    double total = 0;
    double worst = 0;
    double worstCpu = 0;
    int runs = 0;

    void add(double ms, double cpuMs = 0) {
        total += ms;
        worst = std::max(worst, ms);
        worstCpu = std::max(worstCpu, cpuMs);
        ++runs;
    }
    // Runs `step` once, timed and added; gives its milliseconds.
    template <class Step> double time(Step&& step) {
        QElapsedTimer clock;
        clock.start();
        const double cpu0 = cpuSeconds();
        step();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        add(ms, (cpuSeconds() - cpu0) * 1000);
        return ms;
    }
    double mean() const { return total / std::max(1, runs); }
    // <name>_ms_mean and <name>_ms_worst.
    void report(benchmark::State& state, const std::string& name) const {
        state.counters[name + "_ms_mean"] = mean();
        reportWorst(state, name);
    }
    void reportWorst(benchmark::State& state, const std::string& name) const {
        state.counters[name + "_ms_worst"] = worst;
    }
    // <name>_cpu_ms_worst.
    void reportCpu(benchmark::State& state, const std::string& name) const {
        state.counters[name + "_cpu_ms_worst"] = worstCpu;
    }
};

// Times `open` (a page or dialog made and painted once) on each iteration, `close` between them
// untimed: first_frame_ms_mean, first_frame_ms_worst and first_frame_cpu_ms_worst.
inline void timeFirstFrames(benchmark::State& state, const std::function<void()>& open,
                            const std::function<void()>& close) {
    Timings frames;
    for (auto _ : state) {
        frames.time(open);
        state.PauseTiming();
        close();
        state.ResumeTiming();
    }
    frames.report(state, "first_frame");
    frames.reportCpu(state, "first_frame");
}

// Handles what is pending and draws one frame of `window` off screen; gives its milliseconds.
inline double drawFrame(QWidget* window) {
    QImage frame(window->size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents();
    window->render(&frame);
    return double(clock.nsecsElapsed()) / 1e6;
}

struct EngineRig {
    enum Status { withoutStatus, withStatus };

    DemoEngine engine;
    std::unique_ptr<EngineClient> client;
    std::unique_ptr<StatusController> status;

    explicit EngineRig(Status withController = withoutStatus, double speed = 0)
        : engine(speed), client(clientFor(engine)) {
        if (withController == withStatus)
            status = std::make_unique<StatusController>(*client);
    }
};

// Listed after EngineRig among the bases, the window goes first, while the client is still there;
// `settleMs` then lets the requests still out finish before the client goes.
struct PageWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PauseWhenHidden gate;

    explicit PageWindow(QSize size = {1240, 800}, int settleMs = 0) : m_settleMs(settleMs) {
        window->resize(size);
        new QVBoxLayout(window.get());
        gate.watch(window.get());
        window->show();
        gate.focus();
        pump(200);
    }
    ~PageWindow() {
        window.reset();
        if (m_settleMs > 0)
            pump(m_settleMs);
    }

private:
    int m_settleMs;
};

} // namespace talvix::bench
