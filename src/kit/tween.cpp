/*
 * Keeps value animations in step with one shared gate, Motion::tickersOn(). Playing, proceeding
 * and each change of the gate check it, then run, finish or pause the tween. m_heldByGate marks a
 * pause that the gate should lift; a pause by hold() clears it, so gateChanged leaves that tween
 * paused.
 */
#include "kit/tween.h"

#include "kit/motion.h"

#include <QSet>

namespace talvix {
namespace {

// Holds plain pointers for runningCount; the constructor adds each tween and the destructor must
// remove it, or the count would read a deleted object.
QSet<Tween*>& allTweens() {
    static QSet<Tween*> tweens;
    return tweens;
}

} // namespace

Tween::Tween(QObject* parent, WhenGated policy) : QVariantAnimation(parent), m_policy(policy) {
    allTweens().insert(this);
    connect(&Motion::instance(), &Motion::changed, this, &Tween::gateChanged);
}

Tween::Tween(int durationMs, const QEasingCurve& curve, QObject* parent, WhenGated policy)
    : Tween(parent, policy) {
    setDuration(durationMs);
    setEasingCurve(curve);
}

Tween::~Tween() {
    allTweens().remove(this);
}

void Tween::play() {
    m_heldByGate = false;
    if (state() != Stopped)
        stop();
    // Starts even while the gate is closed: `finished` is emitted when a started animation stops,
    // so finishNow needs one that is not already stopped.
    start();
    if (Motion::instance().tickersOn())
        return;
    if (m_policy == WhenGated::Finish) {
        finishNow();
    } else {
        pause();
        m_heldByGate = true;
    }
}

void Tween::play(const QVariant& from, const QVariant& to) {
    if (state() != Stopped)
        stop();
    setStartValue(from);
    setEndValue(to);
    play();
}

void Tween::hold() {
    m_heldByGate = false;
    if (state() == Running)
        pause();
}

void Tween::proceed() {
    if (state() != Paused)
        return;
    if (Motion::instance().tickersOn()) {
        m_heldByGate = false;
        resume();
    } else {
        m_heldByGate = true;
    }
}

QVariant Tween::valueOr(const QVariant& fallback) const {
    const QVariant value = currentValue();
    return value.isValid() ? value : fallback;
}

void Tween::finishNow() {
    // A negative loop count means endless, so there is no end to jump to; even a Finish tween then
    // waits for the gate.
    if (loopCount() < 0) {
        pause();
        m_heldByGate = true;
        return;
    }
    // Jumping to the total time ends the animation, with its last value and `finished`.
    setCurrentTime(totalDuration());
}

void Tween::gateChanged() {
    if (Motion::instance().tickersOn()) {
        if (m_heldByGate && state() == Paused) {
            m_heldByGate = false;
            resume();
        }
        return;
    }
    if (state() != Running)
        return;
    if (m_policy == WhenGated::Finish) {
        finishNow();
    } else {
        pause();
        m_heldByGate = true;
    }
}

int Tween::runningCount() {
    int n = 0;
    for (Tween* tween : allTweens())
        n += tween->state() == Running;
    return n;
}

} // namespace talvix
