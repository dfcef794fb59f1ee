// The scan page during a scan: CPU with the page shown, 1 s polls and the shield's comet
// running, and the cost of one poll's parse and update with 1,000 threats in the record.
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/models.h"
#include "core/engine/scan_controller.h"
#include "demo_engine.h"
#include "event_loop.h"
#include "features/scan/scan_page.h"
#include "features/scan/scan_parts.h"
#include "kit/app_theme.h"
#include "kit/pause_when_hidden.h"
#include "kit/state_shield.h"
#include "window_reading.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace talvix;

namespace {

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
    bench::pump(200);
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
    bench::DemoEngine engine(1, 3);
    auto client = bench::clientFor(engine);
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
        bench::pump(50);
    }
    bench::pump(1000);
    const int seconds = 10;
    for (auto _ : state) {
        bench::report(state, bench::measureWindow(&page, &gate, bench::WindowState::shown, seconds));
        state.counters["running"] = scans.running() ? 1 : 0;
        state.counters["comet"] = page.progress() && page.progress()->shield()->cometRunning() ? 1 : 0;
    }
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
