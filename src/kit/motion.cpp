/*
 * Combines a replaceable gate and a reduced-motion flag into one process-wide answer; the setters
 * store the new state before emitting changed, so listeners read it already updated.
 */
#include "kit/motion.h"

#include "kit/pause_when_hidden.h"
#include "kit/platform_motion.h"

namespace talvix {

Motion& Motion::instance() {
    static Motion* motion = new Motion; // lives for the whole run
    return *motion;
}

Motion::Motion() : m_reduced(platformReducedMotion()) {}

bool Motion::tickersOn() const {
    return !m_gate || m_gate->animationsEnabled();
}

void Motion::setReducedMotion(bool reduced) {
    if (m_reduced == reduced)
        return;
    m_reduced = reduced;
    emit changed();
}

void Motion::attachGate(PauseWhenHidden* gate) {
    const bool before = tickersOn();
    m_gate = gate;
    if (before != tickersOn())
        emit changed();
}

void Motion::detachGate(PauseWhenHidden* gate) {
    // A gate that has been replaced may still detach later; it must not clear its successor.
    if (m_gate != gate)
        return;
    const bool before = tickersOn();
    m_gate = nullptr;
    if (before != tickersOn())
        emit changed();
}

void Motion::gateChanged() {
    emit changed();
}

} // namespace talvix
