// CPU cost of a window full of kit views with the state shield beating on the 83 ms frame
// clock, and with the window minimised or hidden (the gate closed).
#include "kit_views.h"

#include "kit/pause_when_hidden.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>

using namespace talvix;

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Counts timer wake-ups of every object in the process.
class WakeCounter : public QObject {
public:
    int timers = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            ++timers;
            if (qEnvironmentVariableIsSet("KIT_BENCH_WHO"))
                qInfo("timer: %s parent %s interval %d", receiver->metaObject()->className(),
                      receiver->parent() ? receiver->parent()->metaObject()->className() : "-",
                      qobject_cast<QTimer*>(receiver) ? qobject_cast<QTimer*>(receiver)->interval() : -1);
        } else if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void run(benchmark::State& state, bool closeGate, bool minimise) {
    auto window = bench::kitWindow();
    PauseWhenHidden gate;
    gate.watch(window.get());
    window->show();
    gate.focus(); // as if the user works in the window
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (closeGate) {
        if (minimise)
            window->setWindowState(Qt::WindowMinimized);
        else
            window->hide();
        gate.blur();
        while (gate.animationsEnabled() || gate.wakeRunning()) // the gate's own one-shot runs out
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settle.restart();
        while (settle.elapsed() < 300) // let the last frames asked for before the gate closed go
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const int seconds = 5;
    for (auto _ : state) {
        WakeCounter counter;
        qApp->installEventFilter(&counter);
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QTimer stop;
        stop.setSingleShot(true);
        QEventLoop loop;
        QObject::connect(&stop, &QTimer::timeout, &loop, &QEventLoop::quit);
        stop.start(seconds * 1000);
        loop.exec();
        const double cpu = cpuSeconds() - cpu0;
        qApp->removeEventFilter(&counter);
        state.counters["cpu_percent"] = 100.0 * cpu / (double(wall.elapsed()) / 1000.0);
        // One wake-up is the benchmark's own stop timer.
        state.counters["timer_wakeups_per_s"] = double(counter.timers - 1) / seconds;
        state.counters["paints_per_s"] = double(counter.paints) / seconds;
    }
}

void BM_KitWindowAnimating(benchmark::State& state) {
    run(state, false, false);
}
void BM_KitWindowMinimised(benchmark::State& state) {
    run(state, true, true);
}
void BM_KitWindowHidden(benchmark::State& state) {
    run(state, true, false);
}

BENCHMARK(BM_KitWindowAnimating)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_KitWindowMinimised)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_KitWindowHidden)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::instance().install(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
