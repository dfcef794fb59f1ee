#pragma once

#include <QVariantAnimation>

namespace talvix {

// A QVariantAnimation that obeys the animation gate. While the gate is closed no tween runs:
// a Finish tween jumps to its end value, a Hold tween pauses where it is and resumes when the
// gate opens again. Looping tweens should Hold.
class Tween : public QVariantAnimation {
    Q_OBJECT
public:
    enum class WhenGated { Finish, Hold };

    explicit Tween(QObject* parent = nullptr, WhenGated policy = WhenGated::Finish);
    Tween(int durationMs, const QEasingCurve& curve, QObject* parent = nullptr,
          WhenGated policy = WhenGated::Finish);
    ~Tween() override;

    WhenGated policy() const { return m_policy; }

    // Starts from the start value (a running tween is restarted).
    void play();
    // Runs from `from` to `to`, or jumps there at once while the gate is closed.
    void play(const QVariant& from, const QVariant& to);
    // Pauses by the owner's choice: opening the gate does not resume it.
    void hold();
    // Resumes a paused tween, or leaves it for the gate to resume when that is closed.
    void proceed();
    // The value now, or `fallback` before the first start.
    QVariant valueOr(const QVariant& fallback) const;

    // Tweens running now, process-wide (tests and benchmarks).
    static int runningCount();

private:
    void gateChanged();
    void finishNow();

    WhenGated m_policy;
    bool m_heldByGate = false;
};

} // namespace talvix
