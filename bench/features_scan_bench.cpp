// The scan page during a scan: CPU with the page shown, 1 s polls and the shield's comet
// running, and the cost of one poll's parse and update with 1,000 threats in the record.
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/models.h"
#include "core/engine/scan_controller.h"
#include "features/scan/scan_page.h"
#include "features/scan/scan_parts.h"
#include "kit/app_theme.h"
#include "kit/pause_when_hidden.h"
#include "kit/state_shield.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>

using namespace talvix;

namespace {

constexpr quint16 kBenchPort = 47391;

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs the event loop for `ms`, sleeping while nothing happens.
void pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray recordJson(int threats, int files) {
    QJsonArray list;
    for (int i = 0; i < threats; ++i) {
        list.append(QJsonObject{
            {"id", QStringLiteral("thr-%1").arg(i)},
            {"path", QStringLiteral("C:\\Users\\Sam\\Downloads\\folder %1\\file-%1.exe").arg(i)},
            {"verdict", i % 3 ? "suspicious" : "malicious"},
            {"threat_name", "PUA.Win32.Bundler.OfferCore"},
            {"quarantine_id", QJsonValue()},
            {"explanation",
             QJsonObject{{"sentence", "This installer also puts programs on your computer that you "
                                      "did not ask for, such as toolbars."}}}});
    }
    const QJsonObject record{{"id", "bench"},
                             {"kind", "full"},
                             {"status", "running"},
                             {"files_scanned", files},
                             {"threats_found", threats},
                             {"started_at", "2024-05-01T10:00:00Z"},
                             {"current_file", QStringLiteral("C:\\Windows\\System32\\file%1.dll").arg(files)},
                             {"percent", 42},
                             {"seconds_left", 1200},
                             {"usual_seconds", 3600},
                             {"threats", list}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

// Parse one poll's answer and update the progress panel and the threat list with it.
void BM_PollWithThousandThreats(benchmark::State& state) {
    QWidget window;
    window.resize(1200, 900);
    auto* progress = new scan::Progress(&window);
    auto* list = new scan::ThreatList(&window);
    progress->setGeometry(0, 0, 1200, 300);
    list->setGeometry(0, 300, 1200, 600);
    window.show();
    pump(200);
    // Two answers in turn, as polls that move on would give.
    const QByteArray bodies[2] = {recordJson(1000, 1000), recordJson(1000, 1037)};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int turn = 0;
    for (auto _ : state) {
        const QByteArray& body = bodies[turn++ % 2];
        const ScanRecord record = ScanRecord::fromJson(QJsonDocument::fromJson(body).object());
        progress->setRecord(
            record, [] {}, {}, false, now);
        list->setThreats(record.threats);
        list->setFixedHeight(list->heightForWidth(list->width()));
        QCoreApplication::processEvents(); // layout and paint
    }
}

// A running scan followed with 1 s polls, the page shown, the shield's comet running.
void BM_ScanPageDuringScan(benchmark::State& state) {
    QTemporaryDir home;
    qputenv("TALVIX_HOME", home.path().toUtf8());
    QProcess engine;
    engine.start(QStringLiteral(TALVIX_TEST_ENGINE),
                 {"agent", "--port", QString::number(kBenchPort), "--speed", "1", "--seed", "3"});
    engine.waitForStarted();
    pump(800);
    EngineClient::TestOptions options;
    options.port = kBenchPort;
    auto client = EngineClient::forTests(options);
    ScanController scans(*client);
    PauseWhenHidden gate;
    ScanPage page(scans);
    gate.watch(&page);
    page.resize(1200, 900);
    page.show();
    gate.focus();
    QTimer keepFocus; // as if the user keeps working in the window
    QObject::connect(&keepFocus, &QTimer::timeout, &gate, [&gate] { gate.focus(); });
    keepFocus.start(1000);
    spawn(scans.start(QStringLiteral("full")));
    for (int i = 0; i < 100 && !scans.running(); ++i) {
        pump(50);
    }
    pump(1000);
    const int seconds = 10;
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        pump(seconds * 1000);
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0);
        state.counters["running"] = scans.running() ? 1 : 0;
        state.counters["comet"] = page.progress() && page.progress()->shield()->cometRunning() ? 1 : 0;
    }
    engine.terminate();
    engine.waitForFinished(3000);
}

BENCHMARK(BM_PollWithThousandThreats)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ScanPageDuringScan)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::instance().install(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
