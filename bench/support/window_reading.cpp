/*
 * Measures what the process spends while its event loop runs for a stretch of real time.
 * measureWindow() first brings the window into the wanted state and drains the events this causes,
 * then measure() brackets one pump() with CPU clocks and an application-wide event filter. Run it
 * on the UI thread, because the thread clock belongs to the caller.
 */
#include "window_reading.h"

#include "event_loop.h"
#include "kit/pause_when_hidden.h"

#include <QElapsedTimer>
#include <QEvent>

namespace talvix::bench {
namespace {

// Counts timer wake-ups and paints of every object in the process.
class WakeCounter : public QObject {
public:
    int timers = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            ++timers;
            if (qEnvironmentVariableIsSet("BENCH_WHO"))
                qInfo("timer: %s parent %s", receiver->metaObject()->className(),
                      receiver->parent() ? receiver->parent()->metaObject()->className() : "-");
        } else if (event->type() == QEvent::Paint) {
            ++paints;
            if (qEnvironmentVariableIsSet("BENCH_WHO"))
                qInfo("paint: %s", receiver->metaObject()->className());
        }
        // False passes the event on to its receiver, so counting changes nothing in the window.
        return false;
    }
};

// Returns to polling at once when nothing is pending; the CPU this burns falls before measure()
// takes its first clock values.
void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

Reading measure(double seconds) {
    WakeCounter counter;
    qApp->installEventFilter(&counter);
    const double cpu0 = cpuSeconds();
    const double ui0 = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    pump(int(seconds * 1000));
    Reading r;
    r.cpuMs = (cpuSeconds() - cpu0) * 1000;
    r.uiCpuMs = (threadCpuSeconds() - ui0) * 1000;
    qApp->removeEventFilter(&counter);
    r.seconds = double(wall.elapsed()) / 1000;
    // 250 ms of CPU over 5 s gives 100 * 250 / 1000 / 5 = 5 percent; several busy threads can
    // exceed 100.
    r.cpuPercent = 100 * r.cpuMs / 1000 / r.seconds;
    r.wakeupsPerSecond = double(counter.timers - 1) / r.seconds; // one is pump()'s own
    r.paints = counter.paints;
    r.paintsPerSecond = double(counter.paints) / r.seconds;
    return r;
}

Reading measureWindow(QWidget* window, PauseWhenHidden* gate, WindowState state, double seconds,
                      const std::function<void()>& during) {
    if (!window->isVisible()) {
        window->show();
        if (gate)
            gate->focus(); // as if the user works in the window
        settle(500);
    }
    if (state != WindowState::shown) {
        if (state == WindowState::minimised)
            window->setWindowState(Qt::WindowMinimized);
        else
            window->hide();
        // The gate must be fully at rest first, or its last wake-up would count in the reading.
        if (gate) {
            gate->blur();
            while (gate->animationsEnabled() || gate->wakeRunning()) // the gate's own one-shot runs out
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        settle(300); // the last frames asked for before the gate closed
    }
    // Called before the clocks are read, so only work it leaves to the event loop is measured.
    if (during)
        during();
    return measure(seconds);
}

void report(benchmark::State& state, const Reading& reading) {
    state.counters["cpu_percent"] = reading.cpuPercent;
    state.counters["timer_wakeups_per_s"] = reading.wakeupsPerSecond;
    state.counters["paints_per_s"] = reading.paintsPerSecond;
}

} // namespace talvix::bench
