// The performance page against the demo engine: the first frame once every answer is in and the
// memory it took, CPU at rest in both themes and while an update job is followed, one repaint of
// the score ring and of the start-up bars, and "Show all" over 200 outdated apps.
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "demo_engine.h"
#include "event_loop.h"
#include "features/performance/app_updater.h"
#include "features/performance/drives_card.h"
#include "features/performance/health_card.h"
#include "features/performance/performance_page.h"
#include "features/performance/performance_parts.h"
#include "features/performance/power_card.h"
#include "features/performance/speed_cards.h"
#include "kit/app_theme.h"
#include "kit/pause_when_hidden.h"
#include "page_rig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

using namespace talvix;

namespace {

// Counts a signal's emissions (Count without the test library).
struct Count {
    int n = 0;
    template <class Sender, class Signal> Count(Sender* sender, Signal signal) {
        QObject::connect(sender, signal, [this] { ++n; });
    }
    int count() const { return n; }
};

// Waits until every card has had its first answer.
bool allLoaded(PerformancePage* page, Count& health, Count& speed, Count& drives, Count& power,
               Count& updates) {
    // The limit is 10 seconds: a card that never reports ends the wait with false instead of
    // hanging the run. True needs at least one emission from all five cards, in whatever order
    // they come.
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 10000) {
        if (health.count() && speed.count() && drives.count() && power.count() && updates.count())
            return true;
        // The answers come in as events, so the counts can only rise while events run here; a
        // slice is cut at about 20 ms so that the limit above is looked at again.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    (void)page;
    return false;
}

using bench::cpuSeconds;
using bench::pump;

// The window goes first, then requests still out finish while their client is there.
struct Page : bench::ThemeFirst, bench::EngineRig, bench::PageWindow {
    PerformancePage* page = nullptr;
    double firstFrameMs = 0;
    // Growth of the process's resident memory from just before the page is made to just after its
    // first frame, so anything else allocated in between counts too.
    double memoryMb = 0;

    // Bases are built in the order listed, so the theme is set before the engine and the window
    // exist, and they are torn down in reverse: the window before the engine.
    explicit Page(bool dark = true) : ThemeFirst(dark), EngineRig(withStatus), PageWindow({1240, 800}, 500) {
        const double before = bench::residentMb();
        QElapsedTimer clock;
        clock.start();
        page = new PerformancePage(
            *status, [](QString) {}, window.get());
        page->resize(1240, 800);
        Count health(page->health(), &HealthCard::loaded), speed(page->speed(), &SpeedCards::loaded),
            drives(page->drives(), &DrivesCard::loaded), power(page->power(), &PowerCard::loaded),
            updates(page->updater(), &AppUpdater::loaded);
        page->show();
        allLoaded(page, health, speed, drives, power, updates);
        firstFrameMs = bench::drawFrame(window.get()); // the frame after the answers: laid out and painted
        memoryMb = bench::residentMb() - before;
        // Run after both readings, so the cost of the animations is in neither.
        pump(1500); // the count-up and the bars' growth
    }
};

void BM_FirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        // The constructor does the measuring, so the figures to read are the two counters; the
        // benchmark's own time also holds the wait for the answers and the final pump.
        Page p;
        state.counters["first_frame_ms"] = p.firstFrameMs;
        state.counters["memory_mb"] = p.memoryMb;
    }
}

void BM_AtRest(benchmark::State& state) {
    // 1 picks the dark theme, 0 the light one. Built outside the loop, so the start is over before
    // the CPU is read.
    Page p(state.range(0) == 1);
    for (auto _ : state)
        state.counters["cpu_percent"] = bench::cpuPercentOver(6000);
    state.counters["dark"] = state.range(0);
}

void BM_WhileAJobIsPolled(benchmark::State& state) {
    Page p;
    p.engine.post("/apps/updates/VideoLAN.VLC"); // runs until the clock moves: never
    Count loaded(p.page->updater(), &AppUpdater::loaded);
    auto reload = p.page->updater()->load(false);
    while (!loaded.count())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Connected after the load, so it counts only the polls of the measured stretch; 0 polls would
    // mean that the CPU figure is that of an idle page.
    Count polls(p.page->updater(), &AppUpdater::polled);
    for (auto _ : state)
        state.counters["cpu_percent"] = bench::cpuPercentOver(9000);
    state.counters["polls"] = polls.count();
}

void BM_RingRepaint(benchmark::State& state) {
    QImage image(150, 150, QImage::Format_ARGB32_Premultiplied);
    double fraction = 0.1;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        performance::paintRing(p, QRectF(0, 0, 150, 150), fraction, shield().warning, shield().divider);
        // The fraction moves by 0.01 a round, 0.1, 0.11, 0.12 and on until it has passed 0.95,
        // then starts again at 0.1, so two successive rounds do not paint the same ring.
        fraction = fraction > 0.95 ? 0.1 : fraction + 0.01;
    }
}

void BM_BootBarsRepaint(benchmark::State& state) {
    performance::BootBars bars;
    bars.resize(248, 46);
    bars.setHistory({31.6, 34.2, 29.8, 41.0, 36.5});
    // Made after resize, so it has the widget's 248 x 46 pixels. The bars are never shown: render
    // draws them into the image without a window.
    QImage image(bars.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        bars.render(&image);
    }
}

// A stand-in engine that lists 200 outdated apps, for the show-all list.
class ManyUpdates : public QTcpServer {
public:
    ManyUpdates() {
        QJsonArray apps;
        // Ids are distinct, Vendor.App0 to Vendor.App199, and the first ten (0 to 9) carry the
        // security flag.
        for (int i = 0; i < 200; ++i)
            apps.append(QJsonObject{{"id", QStringLiteral("Vendor.App%1").arg(i)},
                                    {"name", QStringLiteral("App number %1").arg(i)},
                                    {"version", "1.0"},
                                    {"available", "1.1"},
                                    {"source", "winget"},
                                    {"security", i < 10}});
        m_body =
            QJsonDocument(QJsonObject{{"supported", true}, {"apps", apps}}).toJson(QJsonDocument::Compact);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                             "Content-Length: " +
                             QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    // Closes only once the bytes still queued have been written.
                    s->disconnectFromHost();
                });
            }
        });
        // No port is given, so the system picks a free one; serverPort() tells the client which.
        listen(QHostAddress::LocalHost);
    }

private:
    QByteArray m_body;
};

// The first "Show all" of a list of 200: a fresh updater each time, loaded and painted with its
// first rows, then expanded, laid out and painted once.
void BM_ShowAll200(benchmark::State& state) {
    QTemporaryDir home;
    // The folder and its token file are made before the client, so they are in place whenever it
    // looks for them. The variable holds for the whole process, past the end of this function.
    qputenv("TALVIX_HOME", home.path().toUtf8());
    QFile token(home.filePath("api.token"));
    token.open(QIODevice::WriteOnly);
    token.write("bench");
    token.close();
    ManyUpdates server;
    EngineClient::TestOptions options;
    options.port = server.serverPort();
    options.listenerTrusted = [](quint16) { return true; };
    auto client = EngineClient::forTests(options);
    QWidget window;
    window.resize(1000, 800);
    window.show();
    bench::Timings shown;
    for (auto _ : state) {
        state.PauseTiming();
        auto* updater = new AppUpdater(client.get(), &window);
        updater->resize(1000, 800);
        updater->show();
        Count loaded(updater, &AppUpdater::loaded);
        auto load = updater->load(false);
        while (!loaded.count())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        QCoreApplication::processEvents();
        // The collapsed list is laid out and painted before the clock runs, so the figure holds
        // only what the expansion adds.
        window.repaint();
        // Looked up by object name: the click below needs the updater to keep a button of that
        // name.
        QPushButton* all = updater->findChild<QPushButton*>(QStringLiteral("updatesShowAll"));
        state.ResumeTiming();
        shown.time([&] {
            all->click(); // all 200
            QCoreApplication::processEvents();
            // Resizes the updater from its fixed 1000 x 800 to what the expanded list asks for, so
            // the layout of the added rows is in the time.
            updater->adjustSize();
            window.repaint();
        });
        state.PauseTiming();
        delete updater;
        // Deletions that were put off with deleteLater are carried out now, so they do not fall
        // into the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    shown.reportWorst(state, "first_show_all");
}

BENCHMARK(BM_FirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
// The dark page first, then the light one. One iteration, as the reading covers a fixed stretch by
// itself.
BENCHMARK(BM_AtRest)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WhileAJobIsPolled)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RingRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BootBarsRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowAll200)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::instance().install(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
