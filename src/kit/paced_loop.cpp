/*
 * Turns accumulated running time into a looping value: a frame-clock tick reduces the stopwatch to
 * a phase, maps that to 0 to 1 and emits valueChanged if it differs. With steps set, the tick also
 * predicts how long the rounded value will hold and rests the clock that long.
 */
#include "kit/paced_loop.h"

#include "kit/frame_clock.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

namespace talvix {
namespace {

std::function<qint64()>& testClock() {
    static std::function<qint64()> clock;
    return clock;
}

qint64 nowUs() {
    if (testClock())
        return testClock()();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.nsecsElapsed() / 1000;
}

} // namespace

PacedLoop::PacedLoop(int periodMs, bool reverse, QObject* parent)
    : QObject(parent), m_periodMs(periodMs), m_reverse(reverse) {}

PacedLoop::~PacedLoop() {
    FrameClock::remove(this);
}

void PacedLoop::setValue(double value) {
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(value);
}

void PacedLoop::run(bool on) {
    if (on == m_running)
        return;
    m_running = on;
    if (on) {
        m_startedUs = nowUs();
        FrameClock::add(this, [this] { step(); });
    } else {
        // Banks this run's time; m_startedUs counts only while m_running is true.
        m_accumulatedUs += nowUs() - m_startedUs;
        FrameClock::remove(this);
    }
}

qint64 PacedLoop::elapsedUs() const {
    return m_accumulatedUs + (m_running ? nowUs() - m_startedUs : 0);
}

void PacedLoop::keepStepWith(const PacedLoop& other) {
    m_accumulatedUs = other.elapsedUs();
    // Without a new start, a running loop would add its own earlier run to the time just copied.
    m_startedUs = nowUs();
    step();
}

void PacedLoop::step() {
    const qint64 period = qint64(m_periodMs) * 1000;
    if (period <= 0)
        return;
    const qint64 span = m_reverse ? 2 * period : period;
    qint64 r = elapsedUs() % span;
    if (r < 0)
        r += span;
    double t = double(r) / double(period);
    // The way back: with a 1000 ms period, 1500 ms gives t = 1.5, shown as 0.5.
    if (t > 1)
        t = 2 - t;
    m_phaseUs = r;
    setValue(t);
    if (m_steps > 1 && m_running)
        FrameClock::restFor(this, double(usToNextStep()) / 1000);
}

qint64 PacedLoop::usToNextStep() const {
    const qint64 period = qint64(m_periodMs) * 1000;
    if (m_steps < 2 || period <= 0)
        return 0;
    const qint64 span = m_reverse ? 2 * period : period;
    const double gaps = m_steps - 1;
    // The step at a phase, worked out as a tick works out the value.
    const auto stepAt = [&](qint64 r) {
        r %= span;
        double t = double(r) / double(period);
        if (t > 1)
            t = 2 - t;
        return std::lround(t * gaps);
    };
    const qint64 phase = m_phaseUs;
    const long s = stepAt(phase);
    // Step s holds going up until (s + 0.5) / gaps, and coming back until just below
    // (s - 0.5) / gaps; a saw-tooth falls to 0 at the end of its period.
    const double p = double(period);
    // An exact half still rounds up to the old step, hence the extra microsecond. With 5 steps
    // over 1 s, the top step ends at 1,125,001 us.
    const auto backBelow = [&](double step) { return qint64(std::floor(p * (2 - (step - 0.5) / gaps))) + 1; };
    qint64 next = 0;
    if (phase < period)
        next = s < long(gaps) ? qint64(std::ceil(p * (s + 0.5) / gaps))
               : m_reverse    ? backBelow(gaps)
                              : period;
    else
        next = s > 0 ? backBelow(double(s)) : span + qint64(std::ceil(p * 0.5 / gaps));
    // Rounding may put the moment a microsecond off: the first one on the next step.
    while (next - 1 > phase && stepAt(next - 1) != s)
        --next;
    while (next < phase + 2 * span && stepAt(next) == s)
        ++next;
    // Stays positive even if the search found no later moment.
    return std::max<qint64>(1, next - phase);
}

void PacedLoop::setClockForTests(std::function<qint64()> micros) {
    testClock() = std::move(micros);
}

} // namespace talvix
