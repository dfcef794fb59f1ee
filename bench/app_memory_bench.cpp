// Memory of the whole app (PSS and RSS of this process, from /proc/self/smaps_rollup) with the
// dashboard and its scene on screen, with a static page, hidden after the dashboard, and over
// 20 cycles through every page. Run one benchmark per process (bench/run does): memory once
// taken is not all given back, so a case started after another would measure both.
// PSS shares Qt's pages among every process that maps them: measure with the app alone.
#include "app/sidebar.h"
#include "app_run.h"
#include "window_reading.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace talvix;

namespace {

void record(benchmark::State& state, const char* prefix = "") {
    state.counters[std::string(prefix) + "pss_mb"] = bench::memoryMb("Pss");
    state.counters[std::string(prefix) + "rss_mb"] = bench::memoryMb("Rss");
    // The pages of this process alone: the same whatever else maps Qt.
    state.counters[std::string(prefix) + "private_mb"] =
        bench::memoryMb("Private_Clean") + bench::memoryMb("Private_Dirty");
}

void BM_MemoryDashboard(benchmark::State& state) {
    bench::AppRun app(0, 5000);
    for (auto _ : state)
        record(state);
}

void BM_MemoryStaticPage(benchmark::State& state) {
    bench::AppRun app(AppShell::kSettingsPage, 5000);
    for (auto _ : state)
        record(state);
}

void BM_MemoryHiddenAfterDashboard(benchmark::State& state) {
    bench::AppRun app(0, 5000);
    for (auto _ : state) {
        bench::measureWindow(app.window.get(), app.gate(), bench::WindowState::hidden, 2);
        record(state);
    }
}

// Every page in turn, each shown for a moment with the gate open; the figures after the first
// and after the last of 20 cycles.
void BM_MemoryPageCycles(benchmark::State& state) {
    bench::AppRun app(0, 3000);
    QList<int> pages;
    for (int i = 0; i < destinations().size(); ++i)
        pages << i;
    pages << AppShell::kAccountPage;
    const auto cycle = [&] {
        for (int page : pages) {
            app.shell()->select(page);
            app.gate()->focus();
            bench::pump(400);
        }
        app.shell()->select(0);
        bench::pump(1000);
    };
    for (auto _ : state) {
        cycle();
        const double first = bench::memoryMb("Pss");
        const double firstRss = bench::memoryMb("Rss");
        record(state, "first_");
        for (int i = 1; i < 20; ++i)
            cycle();
        record(state, "last_");
        state.counters["growth_pss_mb"] = bench::memoryMb("Pss") - first;
        // What this process holds, whoever else maps the same libraries meanwhile.
        state.counters["growth_rss_mb"] = bench::memoryMb("Rss") - firstRss;
    }
}

BENCHMARK(BM_MemoryDashboard)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MemoryStaticPage)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MemoryHiddenAfterDashboard)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MemoryPageCycles)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    bench::setUpAllocatorAsTheApp();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
