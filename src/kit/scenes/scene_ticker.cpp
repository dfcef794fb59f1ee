/*
 * Reduces start, stop, muting and the Motion gate to one yes-or-no request for frames. Each of
 * these changes ends in sync(), which compares the wanted state with m_requesting and touches the
 * timer or the frame clock only when the two differ. A frame then passes through fire() to the
 * callback with the elapsed seconds.
 */
#include "kit/scenes/scene_ticker.h"

#include "kit/frame_clock.h"
#include "kit/motion.h"

#include <QElapsedTimer>
#include <QTimer>

namespace talvix {
namespace {

std::function<qint64()>& testClock() {
    static std::function<qint64()> clock;
    return clock;
}

int& tickingTotal() {
    static int count = 0;
    return count;
}

} // namespace

SceneTicker::SceneTicker(Callback onTick, QObject* parent, int frameMs)
    : QObject(parent), m_onTick(std::move(onTick)), m_timer(new QTimer(this)) {
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(frameMs);
    connect(m_timer, &QTimer::timeout, this, &SceneTicker::fire);
    connect(&Motion::instance(), &Motion::changed, this, &SceneTicker::sync);
}

SceneTicker::SceneTicker(Callback onTick, Clock clock, QObject* parent)
    : SceneTicker(std::move(onTick), parent) {
    // Set before the first sync() can request frames, so adding and removing use the same clock.
    m_clock = clock;
}

SceneTicker::~SceneTicker() {
    // The process-wide count and the frame clock's entry are undone here; the timer is a child and
    // goes with this object.
    if (!m_requesting)
        return;
    --tickingTotal();
    if (m_clock == Clock::frameClockHalves)
        FrameClock::remove(this);
}

qint64 SceneTicker::nowUs() {
    if (testClock())
        return testClock()();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.nsecsElapsed() / 1000;
}

void SceneTicker::setClockForTests(std::function<qint64()> micros) {
    testClock() = std::move(micros);
}

int SceneTicker::tickingCount() {
    return tickingTotal();
}

void SceneTicker::start() {
    m_started = true;
    // A second start() while ticking only moves the origin: sync() finds nothing changed and
    // leaves the timer running.
    m_startUs = nowUs();
    sync();
}

void SceneTicker::stop() {
    m_started = false;
    sync();
}

void SceneTicker::setMuted(bool muted) {
    if (m_muted == muted)
        return;
    m_muted = muted;
    sync();
}

bool SceneTicker::ticking() const {
    return m_started && !m_muted && Motion::instance().tickersOn();
}

double SceneTicker::elapsed() const {
    return m_started ? double(nowUs() - m_startUs) / 1e6 : 0;
}

void SceneTicker::sync() {
    const bool want = ticking();
    if (want == m_requesting)
        return;
    m_requesting = want;
    if (want) {
        if (m_clock == Clock::frameClockHalves)
            FrameClock::add(
                this, [this] { fire(); }, FrameClock::Pace::half);
        else
            m_timer->start();
        ++tickingTotal();
    } else {
        if (m_clock == Clock::frameClockHalves)
            FrameClock::remove(this);
        else
            m_timer->stop();
        --tickingTotal();
    }
}

void SceneTicker::fire() {
    // fireForTests() arrives here without a timer, so the state is checked again.
    if (ticking() && m_onTick)
        m_onTick(elapsed());
}

void SceneTicker::fireForTests() {
    fire();
}

} // namespace talvix
