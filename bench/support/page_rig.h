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
#include <QSize>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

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

// Times `open` (a page or dialog made and painted once) on each iteration, `close` between them
// untimed: first_frame_ms_mean and first_frame_ms_worst, and first_frame_cpu_ms_worst, the
// process's CPU time, which is what the frame costs whatever else runs on the machine.
inline void timeFirstFrames(benchmark::State& state, const std::function<void()>& open,
                            const std::function<void()>& close) {
    double total = 0;
    double worst = 0;
    double worstCpu = 0;
    int frames = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpu0 = cpuSeconds();
        open();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        worstCpu = std::max(worstCpu, (cpuSeconds() - cpu0) * 1000);
        total += ms;
        worst = std::max(worst, ms);
        ++frames;
        state.PauseTiming();
        close();
        state.ResumeTiming();
    }
    state.counters["first_frame_ms_mean"] = total / std::max(1, frames);
    state.counters["first_frame_ms_worst"] = worst;
    state.counters["first_frame_cpu_ms_worst"] = worstCpu;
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

// Listed after EngineRig among the bases, the window goes first, while the client is still there.
struct PageWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PauseWhenHidden gate;

    explicit PageWindow(QSize size = {1240, 800}) {
        window->resize(size);
        new QVBoxLayout(window.get());
        gate.watch(window.get());
        window->show();
        gate.focus();
        pump(200);
    }
    ~PageWindow() { window.reset(); }
};

} // namespace talvix::bench
