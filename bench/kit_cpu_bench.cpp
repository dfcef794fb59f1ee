// CPU cost of a window full of kit views with the state shield beating on the 83 ms frame
// clock, and with the window minimised or hidden (the gate closed).
#include "kit_views.h"

#include "event_loop.h"
#include "kit/pause_when_hidden.h"
#include "window_reading.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace talvix;

namespace {

void run(benchmark::State& state, bench::WindowState windowState) {
    auto window = bench::kitWindow();
    PauseWhenHidden gate;
    gate.watch(window.get());
    for (auto _ : state)
        bench::report(state, bench::measureWindow(window.get(), &gate, windowState, 5));
}

void BM_KitWindowAnimating(benchmark::State& state) {
    run(state, bench::WindowState::shown);
}
void BM_KitWindowMinimised(benchmark::State& state) {
    run(state, bench::WindowState::minimised);
}
void BM_KitWindowHidden(benchmark::State& state) {
    run(state, bench::WindowState::hidden);
}

BENCHMARK(BM_KitWindowAnimating)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_KitWindowMinimised)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_KitWindowHidden)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::instance().install(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
