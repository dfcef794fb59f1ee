#pragma once

// What a window costs over a stretch of real time: the process's CPU share, timer wake-ups and
// paints, with the window shown, minimised or hidden.
//
//   const bench::Reading r = bench::measureWindow(window, gate, bench::WindowState::hidden, 60);
//   bench::report(state, r);
#include <QWidget>
#include <benchmark/benchmark.h>
#include <functional>

namespace talvix {
class PauseWhenHidden;
}

namespace talvix::bench {

enum class WindowState { shown, minimised, hidden };

struct Reading {
    double seconds = 0;
    double cpuMs = 0;
    double cpuPercent = 0;       // of one core
    double uiCpuMs = 0;          // of that, the UI thread's
    double wakeupsPerSecond = 0; // timer events, the reading's own stop timer not counted
    double paintsPerSecond = 0;
    int paints = 0;
};

// Puts the window in `state` (for minimised and hidden: the gate loses focus and its wake-up
// window runs out first), lets it settle, then runs the event loop for `seconds`. `during`
// (optional) is called once the reading starts.
Reading measureWindow(QWidget* window, PauseWhenHidden* gate, WindowState state, double seconds,
                      const std::function<void()>& during = {});

// The same without changing the window: the event loop for `seconds`.
Reading measure(double seconds);

// cpu_percent, timer_wakeups_per_s and paints_per_s.
void report(benchmark::State& state, const Reading& reading);

} // namespace talvix::bench
