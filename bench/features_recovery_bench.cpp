// The recovery page: 100,000 found files (first frame after the answer, a search keystroke,
// "Choose all", a scroll frame and the memory they take), and the page's CPU at rest and while a
// search is followed.
#include "app_run.h"
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "demo_engine.h"
#include "event_loop.h"
#include "features/recovery/found_list.h"
#include "features/recovery/recover_files_card.h"
#include "features/recovery/recovery_answers.h"
#include "features/recovery/recovery_page.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/motion.h"
#include "kit/pause_when_hidden.h"
#include "page_rig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

using namespace talvix;
using bench::cpuSeconds;
using bench::pump;

namespace {

// An engine whose last search found 100,000 files.
class ManyFound : public QTcpServer {
public:
    ManyFound() {
        const char* kinds[] = {"photo", "document", "video", "audio", "archive", "other"};
        // "good" is listed twice, so with i % 4 half the files are good and a quarter each partial
        // and poor: 1 is good, 2 partial, 3 poor, 4 good again.
        const char* chances[] = {"good", "good", "partial", "poor"};
        QJsonArray items;
        // Numbers are padded to six digits, IMG_000001.jpg to IMG_100000.jpg, so names are
        // distinct and sort in the order of their ids; the folders repeat, 40 of them.
        for (int i = 1; i <= 100000; ++i)
            items.append(QJsonObject{{"id", i},
                                     {"name", QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'))},
                                     {"folder", QStringLiteral("DCIM\\Camera %1").arg(i % 40)},
                                     {"size", 100000 + i * 37},
                                     {"modified", 1700000000.0 + i * 61},
                                     {"chance", chances[i % 4]},
                                     {"kind", kinds[i % 6]},
                                     {"source", "list"}});
        // Serialised once, before a client exists, so the building is in no timing; only the
        // sending is. The server runs in the same thread as the client, so that sending happens
        // while a wait runs events.
        m_items = QJsonDocument(QJsonObject{{"drive", "E"}, {"fs", "exFAT"}, {"items", items}})
                      .toJson(QJsonDocument::Compact);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request can arrive in pieces, so they are gathered per socket until the
                    // blank line that ends the header.
                    m_requests[s] += s->readAll();
                    if (!m_requests[s].contains("\r\n\r\n"))
                        return;
                    const QByteArray head = m_requests.take(s);
                    QByteArray body = R"({"state":"idle"})";
                    // The status test below ends in a space, so it matches that path alone and not
                    // a longer one such as /recovery/scan/items; a request that fits neither test
                    // gets the idle answer.
                    if (head.startsWith("GET /recovery/scan/items"))
                        body = m_items;
                    else if (head.startsWith("GET /recovery/scan "))
                        body = R"({"state":"done","drive":"E","found":100000})";
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                             "Content-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }

private:
    QByteArray m_items;
    QHash<QTcpSocket*, QByteArray> m_requests;
};

// Members are destroyed in reverse: the window and the card in it, then the client, then the
// server it talks to, and the home folder last. The constructor does the measuring, so a finished
// rig has its card loaded and drawn once.
struct ManyRig {
    QTemporaryDir home;
    ManyFound server;
    std::unique_ptr<EngineClient> client;
    std::unique_ptr<QWidget> window;
    RecoverFilesCard* card = nullptr;
    double loadMs = 0;
    double applyMs = 0;
    double frameMs = 0;
    // Read right after the first frame, so it can still hold memory that reading the answer has
    // freed but the heap has not returned.
    double memoryMb = 0;
    // The same growth read again, after malloc_trim where glibc is in use; elsewhere nothing is
    // trimmed between the two readings.
    double keptMb = 0;

    ManyRig() {
        qputenv("TALVIX_HOME", home.path().toUtf8());
        QFile token(home.filePath("api.token"));
        token.open(QIODevice::WriteOnly);
        token.write("bench");
        token.close();
        EngineClient::TestOptions options;
        options.port = server.serverPort();
        options.listenerTrusted = [](quint16) { return true; };
        client = EngineClient::forTests(options);
        window = std::make_unique<QWidget>();
        window->resize(1240, 1000);
        window->show();
        pump(200);
        // Taken after the window is shown and the server has its answer built, so neither counts
        // as the card's memory.
        const double before = bench::residentMb();
        QElapsedTimer clock;
        clock.start();
        card = new RecoverFilesCard(client.get(), std::nullopt, window.get());
        card->resize(1200, 1000);
        card->show();
        int refreshed = 0;
        QObject::connect(card, &RecoverFilesCard::refreshed, [&] { ++refreshed; });
        while (!refreshed)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        loadMs = double(clock.nsecsElapsed()) / 1e6;
        frameMs = bench::drawFrame(window.get());
        memoryMb = bench::residentMb() - before;
#if defined(__GLIBC__)
        // What the list itself keeps, once the heap gives back what the answer's reading freed.
        malloc_trim(0);
#endif
        keptMb = bench::residentMb() - before;
    }
};

// From the card's creation to its first frame with the 100,000 rows; "apply" is the part after
// the answer arrived (reading, sorting, counting and laying out), measured by reading it again.
void BM_HundredThousandFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        ManyRig rig;
        QElapsedTimer apply;
        int refreshed = 0;
        QObject::connect(rig.card, &RecoverFilesCard::refreshed, [&] { ++refreshed; });
        // A second read with items owed: the answer's transfer is the same, so the difference
        // between the two timings below is what the card does with it.
        apply.start();
        auto task = rig.card->refresh(true);
        while (!refreshed)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QImage frame(rig.window->size(), QImage::Format_ARGB32_Premultiplied);
        rig.window->render(&frame);
        state.counters["load_and_show_ms"] = rig.loadMs + rig.frameMs;
        // Less the exchange itself (transfer and JSON, timed again on its own): the card's part.
        QElapsedTimer exchange;
        // The exchange is run again by itself and subtracted: with 900 ms to load, 20 to draw and
        // 600 for the exchange, after_answer_ms is 320. The two exchanges are separate runs, so
        // the result is an estimate.
        exchange.start();
        (void)bench::await(rig.client->recoveryItems());
        state.counters["after_answer_ms"] = rig.loadMs + rig.frameMs - double(exchange.nsecsElapsed()) / 1e6;
        state.counters["again_ms"] = double(apply.nsecsElapsed()) / 1e6;
        state.counters["first_frame_paint_ms"] = rig.frameMs;
        state.counters["memory_mb"] = rig.memoryMb;
        state.counters["kept_mb"] = rig.keptMb;
        state.counters["rows"] = double(rig.card->model()->rows().size());
    }
}

// The parts of it: the client's exchange (transfer and JSON), and the card's reading of the answer.
void BM_HundredThousandParts(benchmark::State& state) {
    ManyRig rig;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QJsonObject answer = bench::await(rig.client->recoveryItems());
        const double exchangeMs = double(t.nsecsElapsed()) / 1e6;
        // Restarted, so read_ms has only the turning of the JSON into items.
        t.restart();
        const recovery::FoundItems found = recovery::FoundItems::fromJson(answer);
        state.counters["exchange_ms"] = exchangeMs;
        state.counters["read_ms"] = double(t.nsecsElapsed()) / 1e6;
        state.counters["items"] = double(found.items.size());
    }
}

void BM_SearchKeystroke(benchmark::State& state) {
    ManyRig rig;
    const QStringList texts{"i", "im", "img", "img_0", "img_00", "img_001", "camera 1", "c", ""};
    int n = 0;
    for (auto _ : state) {
        // Nine texts in turn, and none equals the one before it, also where the empty text leads
        // back to "i", so the field changes in each round. The 18 iterations go through them
        // twice.
        rig.card->searchField()->setText(texts[n++ % texts.size()]);
        QCoreApplication::processEvents();
    }
}

void BM_ChooseAll(benchmark::State& state) {
    ManyRig rig;
    for (auto _ : state) {
        // A round starts from the selection the last one left; the counter below is its size after
        // the final click.
        rig.card->chooseAllButton()->click();
        QCoreApplication::processEvents();
    }
    state.counters["selected"] = double(rig.card->model()->selection().size());
}

void BM_ScrollFrame(benchmark::State& state) {
    ManyRig rig;
    QScrollBar* bar = rig.card->list()->verticalScrollBar();
    // One image for all steps, so its allocation is not in the frame time.
    QImage frame(rig.card->list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        // Steps of 97 that wrap before the end of the bar, so the position moves on between
        // frames; the lower bound of 1 avoids a remainder by 0 when all rows fit.
        bar->setValue((step++ * 97) % std::max(1, bar->maximum()));
        rig.card->list()->viewport()->render(&frame);
    }
}

struct PageRig : bench::EngineRig {
    std::unique_ptr<QWidget> window;
    PauseWhenHidden gate;
    PageRig() : EngineRig(withStatus, 1) {
        window = std::make_unique<QWidget>();
        window->resize(1240, 800);
        gate.watch(window.get());
        auto* page = new RecoveryPage(*status, window.get());
        page->resize(1240, 800);
        window->show();
        gate.focus();
        pump(3000);
    }
    // The window goes first, then events run while the engine base is still alive, since bases are
    // destroyed after this body; requests on their way can finish in that time.
    ~PageRig() {
        window.reset();
        pump(300);
    }
};

using bench::cpuPercentOver;

void BM_PageAtRest(benchmark::State& state) {
    PageRig rig;
    for (auto _ : state)
        state.counters["cpu_percent"] = cpuPercentOver(9000);
}

// The same with looping decorations off (reduced motion): what the page's own reads cost.
void BM_PageAtRestWithoutMotion(benchmark::State& state) {
    // The setting is shared by the whole process, so it is made before the page is built and taken
    // back at the end for the benchmarks that follow. The inner block ends the rig before that, so
    // the page is gone when motion returns.
    Motion::instance().setReducedMotion(true);
    {
        PageRig rig;
        for (auto _ : state)
            state.counters["cpu_percent"] = cpuPercentOver(9000);
    }
    Motion::instance().setReducedMotion(false);
}

void BM_PageWhileASearchIsPolled(benchmark::State& state) {
    PageRig rig;
    // The search is started at the engine and not through the page, so the pump gives the page
    // time to read of it before the CPU is measured.
    rig.engine.post("/recovery/scan", QJsonObject{{"drive", "E"}, {"deep", true}});
    pump(1500);
    for (auto _ : state)
        state.counters["cpu_percent"] = cpuPercentOver(9000);
}

BENCHMARK(BM_HundredThousandFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HundredThousandParts)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Iterations(18)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseAll)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFrame)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageAtRest)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PageAtRestWithoutMotion)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PageWhileASearchIsPolled)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    // Called before QApplication, so that the allocations made from there on come after it.
    bench::setUpAllocatorAsTheApp();
    QApplication app(argc, argv);
    AppTheme::instance().install(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
