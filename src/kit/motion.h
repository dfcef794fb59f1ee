#pragma once

#include <QObject>

namespace talvix {

class PauseWhenHidden;

// What every kit animation consults: whether the animation gate is open and whether the
// platform asks for reduced motion. `changed` fires when either flips.
class Motion : public QObject {
    Q_OBJECT
public:
    static Motion& instance();

    // The current gate is open; true while no gate exists (tools and tests without one).
    bool tickersOn() const;
    // The platform (or the user, through setReducedMotion) asks to disable animations.
    bool reducedMotion() const { return m_reduced; }
    void setReducedMotion(bool reduced);
    // Decorative motion may run: the gate is open and motion is not reduced.
    bool animate() const { return tickersOn() && !m_reduced; }

    PauseWhenHidden* gate() const { return m_gate; }

signals:
    void changed();

private:
    friend class PauseWhenHidden;
    Motion();
    void attachGate(PauseWhenHidden* gate);
    void detachGate(PauseWhenHidden* gate);
    void gateChanged();

    PauseWhenHidden* m_gate = nullptr;
    bool m_reduced = false;
};

} // namespace talvix
