// The settings page against the demo engine: its first frame after the four answers, applying a
// save's answer in place, CPU at rest, the frames of a theme change, and the memory of visits.
#include "core/engine/engine_client.h"
#include "core/theme/theme_controller.h"
#include "features/settings/settings_page.h"
#include "kit/app_theme.h"
#include "kit/pause_when_hidden.h"
#include "kit/tween.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <ctime>
#include <malloc.h>
#include <memory>

using namespace talvix;

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Resident memory of this process in MB (VmRSS).
double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

struct DemoEngine {
    QTemporaryDir home;
    QProcess process;
    quint16 port = 0;

    DemoEngine() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
        probe.close();
        qputenv("TALVIX_HOME", home.path().toUtf8());
        process.start(QStringLiteral(TALVIX_TEST_ENGINE),
                      {"agent", "--port", QString::number(port), "--speed", "0"});
        process.waitForStarted();
        for (int i = 0; i < 100 && !QFile::exists(home.filePath("api.token")); ++i)
            QThread::msleep(50);
        QThread::msleep(200);
    }
    ~DemoEngine() {
        process.terminate();
        process.waitForFinished(5000);
    }
};

// Runs the event loop for `ms` without spinning.
void pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

struct Rig {
    DemoEngine engine;
    std::unique_ptr<EngineClient> client;
    ThemeController* theme;
    std::unique_ptr<QWidget> window;
    PauseWhenHidden gate;

    Rig() {
        EngineClient::TestOptions options;
        options.port = engine.port;
        client = EngineClient::forTests(options);
        theme = ThemeController::loadNow(qApp);
        window = std::make_unique<QWidget>();
        window->resize(1240, 800);
        new QVBoxLayout(window.get());
        gate.watch(window.get());
        window->show();
        gate.focus();
        pump(200);
    }
    // A page that has loaded and drawn its first frame.
    SettingsPage* open() {
        auto* page = new SettingsPage(*client, *theme, window.get());
        window->layout()->addWidget(page);
        waitUntil([page] { return page->loaded(); });
        window->repaint();
        return page;
    }
};

void BM_SettingsFirstFrame(benchmark::State& state) {
    Rig rig;
    delete rig.open(); // fonts, icons and the first connection made once
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        SettingsPage* page = rig.open();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        delete page;
        state.ResumeTiming();
    }
}

void BM_SettingsApplyAnswer(benchmark::State& state) {
    Rig rig;
    SettingsPage* page = rig.open();
    pump(500);
    QJsonObject a = *page->settingsDocument();
    QJsonObject b = a;
    b["quiet_mode"] = !a["quiet_mode"].toBool();
    b["alert_level"] = "critical";
    b["auto_update_hours"] = 1;
    b["scheduled_scan_time"] = "";
    const qsizetype widgets = page->findChildren<QWidget*>().size();
    bool flip = false;
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        page->showDocument(flip ? a : b);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        flip = !flip;
    }
    state.counters["apply_ms_worst"] = worst;
    state.counters["widgets_added"] = double(page->findChildren<QWidget*>().size() - widgets);
}

void BM_SettingsAtRest(benchmark::State& state) {
    Rig rig;
    SettingsPage* page = rig.open();
    pump(1500); // entrances and the permissions' first load
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        pump(5000);
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0);
    }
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
    pump(1000);
    bool dark = AppTheme::instance().isDark();
    double worst = 0;
    double worstFirst = 0;
    double worstStart = 0;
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
            QCoreApplication::processEvents();
            rig.window->repaint();
            const double ms = double(frame.nsecsElapsed()) / 1e6;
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
    state.counters["first_frame_ms_worst"] = worstFirst;
    state.counters["frame_ms_worst"] = worst;
    state.counters["frames"] = frames;
}

// Resident memory while the page is shown against after it has gone (what the page holds), the
// one-time caches its first visit leaves (fonts, glyphs, shadows), and the growth over 20 visits.
void BM_SettingsVisits(benchmark::State& state) {
    Rig rig;
    malloc_trim(0);
    const double before = residentMb();
    SettingsPage* first = rig.open();
    pump(300);
    const double shown = residentMb();
    delete first;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pump(300);
    malloc_trim(0);
    const double afterOne = residentMb();
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            SettingsPage* page = rig.open();
            pump(50);
            delete page;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        pump(300);
    }
    malloc_trim(0);
    const double afterTwenty = residentMb();
    state.counters["page_holds_mb"] = shown - afterOne;
    state.counters["first_visit_caches_mb"] = afterOne - before;
    state.counters["twenty_visits_growth_mb"] = afterTwenty - afterOne;
}

BENCHMARK(BM_SettingsFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsApplyAnswer)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsAtRest)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SettingsThemeChange)->Arg(1)->Arg(0)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsVisits)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::instance().install(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
