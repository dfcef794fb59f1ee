#include "kit/paced_loop.h"

#include "kit/frame_clock.h"

#include <QElapsedTimer>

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
        m_accumulatedUs += nowUs() - m_startedUs;
        FrameClock::remove(this);
    }
}

qint64 PacedLoop::elapsedUs() const {
    return m_accumulatedUs + (m_running ? nowUs() - m_startedUs : 0);
}

void PacedLoop::keepStepWith(const PacedLoop& other) {
    m_accumulatedUs = other.elapsedUs();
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
    if (t > 1)
        t = 2 - t;
    setValue(t);
}

void PacedLoop::setClockForTests(std::function<qint64()> micros) {
    testClock() = std::move(micros);
}

} // namespace talvix
