// CPU cost of the painted scenes as they stand in the app: the shield guard around the state
// shield in the dashboard hero (wide, 210 px, gate open) and the flight scene in the open progress
// dialog (380 by 220, flying, the current step's spinner turning). Each runs 10 s of real time on the event
// loop.
#include "core/engine/protection_state.h"
#include "event_loop.h"
#include "kit/app_theme.h"
#include "kit/glass_panel.h"
#include "kit/pause_when_hidden.h"
#include "kit/rocket_progress.h"
#include "kit/scenes/mongoose_flight.h"
#include "kit/scenes/scene_ticker.h"
#include "kit/scenes/shield_guard.h"
#include "kit/state_shield.h"
#include "window_reading.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <memory>
#include <qcoro/qcorotimer.h>

using namespace talvix;

namespace {

// Counts paints, and for the guard the simulation steps taken while it sleeps between threats
// (frames requested while nothing moves: there should be none).
class PaintCounter : public QObject {
public:
    int paints = 0;
    int idleSteps = 0;

    void watch(ShieldGuard* guard) {
        QObject::connect(guard->guard(), &guard::Guard::changed, this,
                         [this, guard] { idleSteps += guard->sleeping(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// CPU of the process; paints and idle steps of the scene's own surfaces.
void measure(benchmark::State& state, QWidget* window, PauseWhenHidden& gate, PaintCounter& counter,
             int seconds) {
    window->show();
    bench::pump(800);
    for (auto _ : state) {
        counter.paints = counter.idleSteps = 0;
        const bench::Reading reading =
            bench::measureWindow(window, &gate, bench::WindowState::shown, seconds);
        state.counters["cpu_percent"] = reading.cpuPercent;
        state.counters["timer_wakeups_per_s"] = reading.wakeupsPerSecond;
        state.counters["paints_per_s"] = double(counter.paints) / reading.seconds;
        state.counters["idle_steps"] = counter.idleSteps;
    }
}

// The dashboard hero: a glass panel with the guard scene, a 48 px gap and the text column.
std::unique_ptr<QWidget> hero(bool active, ShieldGuard** guardOut) {
    auto window = std::make_unique<QWidget>();
    window->resize(900, 340);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    auto* guard = new ShieldGuard(new StateShield(ProtectionState::protected_, 210), 210, 0.44 * 210,
                                  0.72 * 210, GuardSides::around, active);
    layout->addWidget(guard);
    layout->addSpacing(48);
    layout->addWidget(new QLabel(QStringLiteral("You are protected")), 1);
    auto* page = new QVBoxLayout(window.get());
    page->setContentsMargins(24, 24, 24, 24);
    page->addWidget(new GlassPanel(row, QMargins(8, 8, 40, 8)));
    *guardOut = guard;
    return window;
}

void guardHero(benchmark::State& state, bool active) {
    PauseWhenHidden gate;
    ShieldGuard* guard = nullptr;
    auto window = hero(active, &guard);
    gate.watch(window.get());
    gate.focus();
    PaintCounter counter;
    counter.watch(guard);
    // Paints of the painter's surface over the shield (also when the shield's beat repaints
    // beneath it).
    for (QObject* child : guard->stage()->children())
        if (child != guard->shield())
            child->installEventFilter(&counter);
    measure(state, window.get(), gate, counter, 10);
    state.counters["gate_open"] = gate.animationsEnabled();
}

void BM_GuardHeroActive(benchmark::State& state) {
    guardHero(state, true);
}
// The same hero with the guard inactive: the beating shield alone, for comparison.
void BM_GuardHeroShieldOnly(benchmark::State& state) {
    guardHero(state, false);
}

QCoro::Task<std::any> endless() {
    QTimer timer;
    timer.start(1'000'000'000);
    co_await timer;
    co_return std::any();
}

// The progress dialog open over a 1240 by 800 window, its task running (flight, steps, spinner).
void BM_FlightDialog(benchmark::State& state) {
    PauseWhenHidden gate;
    auto window = std::make_unique<QWidget>();
    window->resize(1240, 800);
    gate.watch(window.get());
    gate.focus();
    window->show();
    RocketProgressDialog::Setup setup;
    setup.title = QStringLiteral("Cleaning your PC");
    setup.steps = {{QStringLiteral("Looking for junk files…"), QStringLiteral("Junk files found")},
                   {QStringLiteral("Emptying caches…"), QStringLiteral("Caches emptied")}};
    setup.task = [] { return endless(); };
    openRocketProgress(window.get(), std::move(setup));
    PaintCounter counter;
    auto* dialog = window->findChild<RocketProgressDialog*>();
    dialog->flight()->installEventFilter(&counter);
    measure(state, window.get(), gate, counter, 10);
}

BENCHMARK(BM_GuardHeroActive)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_GuardHeroShieldOnly)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_FlightDialog)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::instance().install(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
