#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>

namespace talvix {

// Sets a looping value from a stopwatch on FrameClock ticks: a saw-tooth (0 to 1 once per
// period), or with `reverse` a ping-pong (0 to 1, then back to 0). The stopwatch counts only
// running time, so a paused loop resumes where it stopped.
class PacedLoop : public QObject {
    Q_OBJECT
public:
    explicit PacedLoop(int periodMs, bool reverse = false, QObject* parent = nullptr);
    ~PacedLoop() override;

    int period() const { return m_periodMs; }
    // Takes effect at the next tick; the stopwatch is not reset.
    void setPeriod(int ms) { m_periodMs = ms; }
    bool reverse() const { return m_reverse; }

    double value() const { return m_value; }
    // The loop is also a plain value holder (a frozen beat, for example).
    void setValue(double value);

    void run(bool on);
    void stop() { run(false); }
    bool running() const { return m_running; }
    qint64 elapsedUs() const;
    // For a value that is only shown in `steps` even steps from 0 to 1 (rounded to the nearest):
    // the frame clock is let sleep until the value reaches the next step. 0: every frame.
    void setSteps(int steps) { m_steps = steps; }
    int steps() const { return m_steps; }
    // With steps: how long from the latest tick the value stays on the step it rounds to.
    qint64 usToNextStep() const;
    // Takes on another loop's stopwatch, so that both show the same value from now on (loops of
    // one period in step: their ticks then repaint together).
    void keepStepWith(const PacedLoop& other);

    // Tests only: the monotonic clock in microseconds (empty restores the real one).
    static void setClockForTests(std::function<qint64()> micros);

signals:
    void valueChanged(double value);

private:
    void step();

    int m_periodMs;
    bool m_reverse;
    bool m_running = false;
    int m_steps = 0;
    double m_value = 0;
    qint64 m_accumulatedUs = 0;
    qint64 m_startedUs = 0;
    qint64 m_phaseUs = 0; // in the period (or both ways with `reverse`) at the latest tick
};

} // namespace talvix
