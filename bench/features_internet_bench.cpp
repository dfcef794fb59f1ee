// The internet security page against the demo engine: its first full frame once the five answers
// are in, CPU at rest, a status change applied in place, and 2,000 blocked events grouped.
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "demo_engine.h"
#include "event_loop.h"
#include "features/internet/blocked_panel.h"
#include "features/internet/internet_security_page.h"
#include "kit/app_theme.h"
#include "kit/pause_when_hidden.h"
#include "window_reading.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <memory>

using namespace talvix;
using namespace talvix::internet;

namespace {

bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

struct Rig {
    bench::DemoEngine engine{0};
    std::unique_ptr<EngineClient> client;
    std::unique_ptr<StatusController> status;
    std::unique_ptr<QWidget> window;
    PauseWhenHidden gate;

    Rig() {
        client = bench::clientFor(engine);
        status = std::make_unique<StatusController>(*client);
        bool done = false;
        auto first = [](StatusController* s, bool* flag) -> QCoro::Task<> {
            co_await s->refresh();
            *flag = true;
        }(status.get(), &done);
        waitUntil([&] { return done; });
        window = std::make_unique<QWidget>();
        window->resize(1240, 800);
        new QVBoxLayout(window.get());
        gate.watch(window.get());
        window->show();
        gate.focus();
        bench::pump(200);
    }
    // A page whose five reads have arrived, drawn once.
    InternetSecurityPage* open() {
        auto* page = new InternetSecurityPage(*status, window.get());
        window->layout()->addWidget(page);
        bool loaded = false;
        const QMetaObject::Connection once =
            QObject::connect(page, &InternetSecurityPage::loaded, page, [&loaded] { loaded = true; });
        waitUntil([&] { return loaded; });
        QObject::disconnect(once);
        window->repaint();
        return page;
    }
};

void BM_InternetFirstFrame(benchmark::State& state) {
    Rig rig;
    delete rig.open(); // fonts, icons and the first connection made once
    double total = 0;
    double worst = 0;
    int frames = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        InternetSecurityPage* page = rig.open();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        total += ms;
        worst = std::max(worst, ms);
        ++frames;
        state.PauseTiming();
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["first_frame_ms_mean"] = total / std::max(1, frames);
    state.counters["first_frame_ms_worst"] = worst;
}

void BM_InternetAtRest(benchmark::State& state) {
    Rig rig;
    rig.open();
    bench::pump(2000); // entrances and the extension set-up
    for (auto _ : state)
        bench::report(state,
                      bench::measureWindow(rig.window.get(), &rig.gate, bench::WindowState::shown, 10));
}

// A new status: the header count and the web card take it in place, and the frame is drawn.
void BM_InternetStatusChange(benchmark::State& state) {
    Rig rig;
    rig.open();
    bench::pump(1000);
    double worst = 0;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        emit rig.status->changed();
        rig.window->repaint();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        ++runs;
    }
    state.counters["update_ms_mean"] = total / std::max(1, runs);
    state.counters["update_ms_worst"] = worst;
}

// One answer of 2,000 events: grouped once and the four rows set; painting groups nothing.
void BM_GroupTwoThousandEvents(benchmark::State& state) {
    QList<BlockedEvent> events;
    for (int i = 0; i < 2000; ++i)
        events.append({QStringLiteral("https://bad-%1.example.com/page/%2").arg(i % 300).arg(i), i % 3 == 0,
                       QStringLiteral("phishing")});
    QWidget window;
    window.resize(600, 400);
    auto* panel = new BlockedPanel(&window);
    panel->resize(600, 400);
    window.show();
    bench::pump(100);
    double worst = 0;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        panel->setEvents(events);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        ++runs;
        benchmark::DoNotOptimize(panel->groups().size());
    }
    state.counters["grouped_ms_mean"] = total / std::max(1, runs);
    state.counters["grouped_ms_worst"] = worst;
}

BENCHMARK(BM_InternetFirstFrame)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InternetAtRest)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_InternetStatusChange)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupTwoThousandEvents)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::instance().install(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
