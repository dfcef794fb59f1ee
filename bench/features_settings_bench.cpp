// The settings page against the demo engine: its first frame after the four answers, applying a
// save's answer in place, CPU at rest, the frames of a theme change, the memory of visits, and the
// Exclusions section built from a list of 200 rules.
#include "core/engine/engine_client.h"
#include "core/theme/theme_controller.h"
#include "event_loop.h"
#include "features/settings/exclusion_rules.h"
#include "features/settings/settings_page.h"
#include "features/settings/settings_views.h"
#include "kit/app_theme.h"
#include "kit/pause_when_hidden.h"
#include "kit/tween.h"
#include "page_rig.h"
#include "window_reading.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

using namespace talvix;

namespace {

// Tells whether the window was painted.
struct Painted : QObject {
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
};

struct Rig : bench::EngineRig, bench::PageWindow {
    ThemeController* theme = ThemeController::loadNow(qApp);

    // A page that has loaded and drawn its first frame.
    SettingsPage* open() {
        auto* page = new SettingsPage(*client, *theme, window.get());
        window->layout()->addWidget(page);
        bench::waitUntil([page] { return page->loaded(); });
        window->repaint();
        return page;
    }
};

void BM_SettingsFirstFrame(benchmark::State& state) {
    Rig rig;
    delete rig.open(); // fonts, icons and the first connection made once
    SettingsPage* page = nullptr;
    bench::timeFirstFrames(
        state, [&] { page = rig.open(); }, [&] { delete page; });
}

void BM_SettingsApplyAnswer(benchmark::State& state) {
    Rig rig;
    SettingsPage* page = rig.open();
    bench::pump(500);
    QJsonObject a = *page->settingsDocument();
    QJsonObject b = a;
    b["quiet_mode"] = !a["quiet_mode"].toBool();
    b["alert_level"] = "critical";
    b["auto_update_hours"] = 1;
    b["scheduled_scan_time"] = "";
    const qsizetype widgets = page->findChildren<QWidget*>().size();
    bool flip = false;
    bench::Timings applied;
    for (auto _ : state) {
        applied.time([&] { page->showDocument(flip ? a : b); });
        flip = !flip;
    }
    applied.report(state, "apply");
    state.counters["widgets_added"] = double(page->findChildren<QWidget*>().size() - widgets);
}

void BM_SettingsAtRest(benchmark::State& state) {
    Rig rig;
    SettingsPage* page = rig.open();
    bench::pump(1500); // entrances and the permissions' first load
    for (auto _ : state)
        bench::report(state, bench::measureWindow(rig.window.get(), &rig.gate, bench::WindowState::shown, 5));
    int timers = 0;
    for (QTimer* timer : page->findChildren<QTimer*>())
        timers += timer->isActive() && timer->interval() < 60'000 ? 1 : 0;
    state.counters["tweens_running"] = Tween::runningCount();
    state.counters["short_timers_active"] = timers;
}

// The slowest frame of the 450 ms transition, each frame painted in full.
void BM_SettingsThemeChange(benchmark::State& state) {
    Rig rig;
    if (state.range(0) == 1)
        rig.open(); // 0: the same window without the page, for comparison
    bench::pump(1000);
    bool dark = AppTheme::instance().isDark();
    Painted painted;
    rig.window->installEventFilter(&painted);
    double worst = 0;
    double worstFirst = 0;
    double worstStart = 0;
    double worstCpu = 0;    // the CPU time of the process: what the frame costs, whatever else runs
    double worstEvents = 0; // of a frame: the change handled, and painted when it asked in time
    double worstPaint = 0;  // of a frame: the repaint where it did not
    int frames = 0;
    for (auto _ : state) {
        dark = !dark;
        QElapsedTimer start;
        start.start();
        AppTheme::instance().setDark(dark, true);
        worstStart = std::max(worstStart, double(start.nsecsElapsed()) / 1e6);
        QElapsedTimer total;
        total.start();
        bool first = true;
        while (AppTheme::instance().changing() || total.elapsed() < AppTheme::kChangeMs) {
            QElapsedTimer frame;
            frame.start();
            const double cpu0 = bench::cpuSeconds();
            // One full paint a frame: the window's own update request, or a repaint when none
            // came in time (two paints in one frame were counted before).
            rig.window->update();
            painted.painted = false;
            QCoreApplication::processEvents();
            const double eventsMs = double(frame.nsecsElapsed()) / 1e6;
            if (!painted.painted)
                rig.window->repaint();
            const double ms = double(frame.nsecsElapsed()) / 1e6;
            worstEvents = std::max(worstEvents, eventsMs);
            worstPaint = std::max(worstPaint, ms - eventsMs);
            worstCpu = std::max(worstCpu, (bench::cpuSeconds() - cpu0) * 1000);
            if (first)
                worstFirst = std::max(worstFirst, ms);
            else
                worst = std::max(worst, ms);
            first = false;
            ++frames;
            QThread::msleep(4);
        }
    }
    state.counters["start_ms_worst"] = worstStart;
    state.counters["frame_cpu_ms_worst"] = worstCpu;
    state.counters["first_frame_ms_worst"] = worstFirst;
    state.counters["frame_ms_worst"] = worst;
    state.counters["frames"] = frames;
    state.counters["events_ms_worst"] = worstEvents;
    state.counters["paint_ms_worst"] = worstPaint;
}

// Resident memory while the page is shown against after it has gone (what the page holds), the
// one-time caches its first visit leaves (fonts, glyphs, shadows), and the growth over 20 visits.
void BM_SettingsVisits(benchmark::State& state) {
    Rig rig;
    malloc_trim(0);
    const double before = bench::residentMb();
    SettingsPage* first = rig.open();
    bench::pump(300);
    const double shown = bench::residentMb();
    delete first;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bench::pump(300);
    malloc_trim(0);
    const double afterOne = bench::residentMb();
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            SettingsPage* page = rig.open();
            bench::pump(50);
            delete page;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        bench::pump(300);
    }
    malloc_trim(0);
    const double afterTwenty = bench::residentMb();
    state.counters["page_holds_mb"] = shown - afterOne;
    state.counters["first_visit_caches_mb"] = afterOne - before;
    state.counters["twenty_visits_growth_mb"] = afterTwenty - afterOne;
}

// 200 rules (long paths, shares, patterns) shown after an answer that had none: the rows made,
// laid out and painted. Then a redraw without a new answer, which must not touch the disk.
void BM_ExclusionsAnswer(benchmark::State& state) {
    Rig rig;
    if (rig.engine.post("/demo/scenario/many-exclusions").status != 200) {
        state.SkipWithError("the scenario did not start");
        return;
    }
    SettingsPage* page = rig.open();
    bench::pump(500);
    const QList<QJsonObject> rules = page->exclusions();
    bench::Timings built;
    for (auto _ : state) {
        state.PauseTiming();
        page->showExclusions({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        rig.window->repaint();
        state.ResumeTiming();
        built.time([&] {
            page->showExclusions(rules);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            rig.window->repaint();
        });
    }
    const int tests = folderTestsMade();
    page->showDocument(*page->settingsDocument());
    AppTheme::instance().setDark(!AppTheme::instance().isDark(), false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    rig.window->repaint();
    AppTheme::instance().setDark(!AppTheme::instance().isDark(), false);
    rig.window->repaint();
    state.counters["rules"] = double(page->exclusionList()->count());
    built.report(state, "build");
    state.counters["folder_tests_on_redraw"] = folderTestsMade() - tests;
}

BENCHMARK(BM_SettingsFirstFrame)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsApplyAnswer)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsAtRest)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SettingsThemeChange)->Arg(1)->Arg(0)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsVisits)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ExclusionsAnswer)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::instance().install(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
