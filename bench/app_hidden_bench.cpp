// The whole app at rest with its window minimised or hidden after the dashboard was shown: CPU
// share, timer wake-ups, paints and CPU per engine request (the 3 s status read) over 60 s.
#include "app_run.h"
#include "window_reading.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace talvix;

namespace {

// Opens the app on page 0, lets measureWindow take one reading in the given window state, and
// turns it into counters. Both benchmarks pass through here and differ only in that state.
void run(benchmark::State& state, bench::WindowState windowState) {
    bench::AppRun app(0);
    // Unset, non-numeric, zero and negative values all fall back to 60; BENCH_HIDDEN_S=10 gives
    // 10.
    const double seconds = qEnvironmentVariableIntValue("BENCH_HIDDEN_S") > 0
                               ? qEnvironmentVariableIntValue("BENCH_HIDDEN_S")
                               : 60;
    int requests = 0;
    for (auto _ : state) {
        const bench::Reading reading = bench::measureWindow(app.window.get(), app.gate(), windowState,
                                                            seconds, [&] { requests = app.requests; });
        // Until here requests holds the count saved by the callback; now it becomes the
        // difference: 40 saved and 60 at the end leave 20.
        requests = app.requests - requests;
        bench::report(state, reading);
        state.counters["paints"] = reading.paints;
        state.counters["requests"] = requests;
        // With no request made, the divisor is 1 and the counter shows the whole CPU time.
        state.counters["cpu_ms_per_request"] = reading.cpuMs / std::max(1, requests);
        state.counters["ui_thread_cpu_ms"] = reading.uiCpuMs;
        state.counters["other_threads_cpu_ms"] = reading.cpuMs - reading.uiCpuMs;
    }
}

void BM_AppHiddenAfterDashboard(benchmark::State& state) {
    run(state, bench::WindowState::hidden);
}
void BM_AppMinimisedAfterDashboard(benchmark::State& state) {
    run(state, bench::WindowState::minimised);
}

// One fixed iteration, or the library could repeat the long wait.
BENCHMARK(BM_AppHiddenAfterDashboard)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_AppMinimisedAfterDashboard)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    bench::setUpAllocatorAsTheApp();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
