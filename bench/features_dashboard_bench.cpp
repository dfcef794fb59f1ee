// The dashboard against the demo engine: CPU at rest with the guard scene running, and the cost
// of one status change on the page (its views fed in place, no widget made or removed).
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "demo_engine.h"
#include "event_loop.h"
#include "features/dashboard/dashboard_page.h"
#include "features/dashboard/status_hero.h"
#include "kit/app_theme.h"
#include "kit/pause_when_hidden.h"
#include "kit/scenes/shield_guard.h"
#include "page_rig.h"
#include "window_reading.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <memory>

using namespace talvix;

namespace {

struct Dashboard : bench::EngineRig {
    std::unique_ptr<QWidget> window;
    DashboardPage* page = nullptr;
    PauseWhenHidden gate;
    QElapsedTimer changeClock;
    double lastChangeMs = 0;

    Dashboard() : EngineRig(withStatus) {
        // Connected before the page: starts the clock of a status change.
        QObject::connect(status.get(), &StatusController::changed, [this] { changeClock.start(); });
        bench::waitFor(status->refresh());
        window = std::make_unique<QWidget>();
        window->resize(1400, 1000);
        page = new DashboardPage(
            *status, [](QString) {}, [] {}, [](int) {}, window.get());
        page->resize(1400, 1000);
        // Connected after the page: the page has been fed when this runs.
        QObject::connect(status.get(), &StatusController::changed,
                         [this] { lastChangeMs = double(changeClock.nsecsElapsed()) / 1e6; });
        gate.watch(window.get());
        window->show();
        gate.focus();
        bench::pump(1500); // entrances and the cards' first loads
    }
};

void BM_DashboardAtRest(benchmark::State& state) {
    Dashboard d;
    if (state.range(0) == 0)
        d.page->hero()->scene()->setActive(false); // for comparison: the page without the scene
    const bool sceneActive = d.page->hero()->scene()->active();
    for (auto _ : state)
        bench::report(state, bench::measureWindow(d.window.get(), &d.gate, bench::WindowState::shown, 5));
    state.counters["guard_scene_active"] = sceneActive ? 1 : 0;
}

void BM_DashboardStatusChange(benchmark::State& state) {
    Dashboard d;
    const qsizetype widgets = d.page->findChildren<QWidget*>().size();
    bool on = true;
    bench::Timings changes;
    for (auto _ : state) {
        state.PauseTiming();
        d.engine.post(on ? "/realtime/stop" : "/realtime/start");
        on = !on;
        state.ResumeTiming();
        bench::waitFor(d.status->refresh());
        changes.add(d.lastChangeMs);
    }
    changes.report(state, "page_update");
    state.counters["widgets_added"] = double(d.page->findChildren<QWidget*>().size() - widgets);
}

BENCHMARK(BM_DashboardAtRest)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DashboardStatusChange)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::instance().install(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
