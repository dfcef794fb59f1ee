#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>

class QTimer;

namespace talvix {

// The frame ticker of a painted scene: calls back with the seconds elapsed since start(), about
// 30 times a second on a timer of its own, or on the shared frame clock's half frames (24 a
// second) for a scene around a view that beats on that clock: the scene's frames and the beat's
// then come on one wake-up and are painted in one pass. The simulations are stepped by elapsed
// time, so the rate changes only how often a frame is drawn. It is muted (no frame is requested)
// while the animation gate is closed or its owner mutes it (the scene is hidden); time goes on
// counting meanwhile, so the first frame after a pause sees the whole gap and the scene clamps or
// skips it as it should.
class SceneTicker : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 33;
    using Callback = std::function<void(double elapsedSeconds)>;
    enum class Clock { own, frameClockHalves };

    explicit SceneTicker(Callback onTick, QObject* parent = nullptr, int frameMs = kFrameMs);
    SceneTicker(Callback onTick, Clock clock, QObject* parent = nullptr);
    ~SceneTicker() override;

    // Starts anew: the elapsed time restarts from zero.
    void start();
    void stop();
    // Started, muted or not.
    bool isActive() const { return m_started; }
    void setMuted(bool muted);
    bool muted() const { return m_muted; }
    // Started, not muted and the gate is open: frames are being requested.
    bool ticking() const;
    double elapsed() const;

    // Tickers requesting frames now, process-wide (tests and benchmarks).
    static int tickingCount();

    // The monotonic clock every scene reads, in microseconds.
    static qint64 nowUs();
    // Tests only: replace the monotonic clock (empty restores the real one).
    static void setClockForTests(std::function<qint64()> micros);
    // Tests only: one frame now, as the timer would give it; nothing happens unless ticking().
    void fireForTests();

private:
    void sync();
    void fire();

    Callback m_onTick;
    QTimer* m_timer;
    Clock m_clock = Clock::own;
    bool m_requesting = false; // frames are asked of the timer or the frame clock now
    bool m_started = false;
    bool m_muted = false;
    qint64 m_startUs = 0;
};

} // namespace talvix
