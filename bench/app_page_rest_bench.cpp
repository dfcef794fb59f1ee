// The whole app at rest on each page, shown and focused, then minimised: CPU share, timer wake-ups
// and paints per second, and the area the paints cover (so a beat that repaints more than its dot
// shows). Run it on the platform users have to see what their window costs:
//   QT_QPA_PLATFORM=xcb DISPLAY=:1 build/bench/app_page_rest_bench --benchmark_filter=Shown/6/
// BENCH_WHO=1 names every object a timer wakes and every widget painted. kept_surface_kb: the
// pieces of card surfaces kept under animations when the reading ends.
#include "app/app_shell.h"
#include "app_run.h"
#include "kit/glass_panel.h"
#include "window_reading.h"

#include <QApplication>
#include <QPaintEvent>
#include <benchmark/benchmark.h>

using namespace talvix;

namespace {

// The pixels painted per second, every widget's paint region added up.
class PaintArea : public QObject {
public:
    double pixels = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                pixels += double(r.width()) * r.height();
        }
        return false;
    }
};

double seconds() {
    const int s = qEnvironmentVariableIntValue("BENCH_REST_S");
    return s > 0 ? s : 30;
}

void run(benchmark::State& state, bench::WindowState windowState) {
    bench::AppRun app(int(state.range(0)), 5000);
    for (auto _ : state) {
        PaintArea area;
        qApp->installEventFilter(&area);
        const bench::Reading reading = bench::measureWindow(app.window.get(), app.gate(), windowState,
                                                            seconds(), [&] { area.pixels = 0; });
        qApp->removeEventFilter(&area);
        bench::report(state, reading);
        state.counters["ui_thread_cpu_ms"] = reading.uiCpuMs;
        state.counters["painted_kpx_per_s"] = area.pixels / 1000 / reading.seconds;
        // Cards with an animation inside keep pieces of their surface that the frames repaint
        // (the dashboard's hero under the guard scene): none kept means every frame draws it anew.
        double kept = 0;
        for (const GlassPanel* panel : app.window->findChildren<GlassPanel*>())
            if (panel->cachedSurface())
                kept += double(panel->surfaceBytes());
        state.counters["kept_surface_kb"] = kept / 1024;
    }
}

void BM_PageShown(benchmark::State& state) {
    run(state, bench::WindowState::shown);
}
void BM_PageMinimised(benchmark::State& state) {
    run(state, bench::WindowState::minimised);
}

void pages(benchmark::internal::Benchmark* b) {
    for (int page = 0; page <= AppShell::kSettingsPage; ++page)
        b->Arg(page);
    b->Arg(AppShell::kAccountPage);
}

BENCHMARK(BM_PageShown)->Apply(pages)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PageMinimised)->Apply(pages)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    bench::setUpAllocatorAsTheApp();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
