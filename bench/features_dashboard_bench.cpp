// The dashboard against the demo engine: CPU at rest with the guard scene running, and the cost
// of one status change on the page (its views fed in place, no widget made or removed).
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "features/dashboard/dashboard_page.h"
#include "features/dashboard/status_hero.h"
#include "kit/app_theme.h"
#include "kit/pause_when_hidden.h"
#include "kit/scenes/shield_guard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

using namespace talvix;

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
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
    // A POST with the key, waited for.
    void post(const QString& path) {
        QFile tokenFile(home.filePath("api.token"));
        tokenFile.open(QIODevice::ReadOnly);
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
        request.setRawHeader("Authorization", "Bearer " + tokenFile.readAll().trimmed());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = manager.post(request, QByteArray("{}"));
        while (!reply->isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        delete reply;
    }
};

void waitFor(QCoro::Task<> task) {
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    }();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Runs the event loop for `ms` without spinning.
void pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Dashboard {
    DemoEngine engine;
    std::unique_ptr<EngineClient> client;
    std::unique_ptr<StatusController> status;
    std::unique_ptr<QWidget> window;
    DashboardPage* page = nullptr;
    PauseWhenHidden gate;
    QElapsedTimer changeClock;
    double lastChangeMs = 0;

    Dashboard() {
        EngineClient::TestOptions options;
        options.port = engine.port;
        client = EngineClient::forTests(options);
        status = std::make_unique<StatusController>(*client);
        // Connected before the page: starts the clock of a status change.
        QObject::connect(status.get(), &StatusController::changed, [this] { changeClock.start(); });
        waitFor(status->refresh());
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
        pump(1500); // entrances and the cards' first loads
    }
};

void BM_DashboardAtRest(benchmark::State& state) {
    Dashboard d;
    if (state.range(0) == 0)
        d.page->hero()->scene()->setActive(false); // for comparison: the page without the scene
    const bool sceneActive = d.page->hero()->scene()->active();
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        pump(5000);
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0);
    }
    state.counters["guard_scene_active"] = sceneActive ? 1 : 0;
}

void BM_DashboardStatusChange(benchmark::State& state) {
    Dashboard d;
    const qsizetype widgets = d.page->findChildren<QWidget*>().size();
    bool on = true;
    double total = 0;
    double worst = 0;
    int changes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.engine.post(on ? QStringLiteral("/realtime/stop") : QStringLiteral("/realtime/start"));
        on = !on;
        state.ResumeTiming();
        waitFor(d.status->refresh());
        total += d.lastChangeMs;
        worst = std::max(worst, d.lastChangeMs);
        ++changes;
    }
    state.counters["page_update_ms_mean"] = total / std::max(1, changes);
    state.counters["page_update_ms_worst"] = worst;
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
