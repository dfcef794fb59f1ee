#pragma once

#include "kit/pause_when_hidden.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>

namespace talvix::test {

// Drives every Qt animation by hand: time moves only when a test steps it.
class ManualAnimationDriver : public QAnimationDriver {
public:
    ManualAnimationDriver() { install(); }
    ~ManualAnimationDriver() override { uninstall(); }
    qint64 elapsed() const override { return m_ms; }

    // Moves time on by `ms` in frames of 16 ms, delivering what the animations post.
    void step(int ms) {
        QCoreApplication::processEvents();
        while (ms > 0) {
            const int frame = std::min(ms, 16);
            m_ms += frame;
            ms -= frame;
            advance();
            QCoreApplication::processEvents();
        }
    }

private:
    qint64 m_ms = 0;
};

// The gate's wake-up timer on a hand-stepped clock.
class FakeWakeTimer : public WakeTimer {
public:
    void start(int ms) override { m_deadline = m_now + ms; }
    void stop() override { m_deadline = -1; }
    bool isActive() const override { return m_deadline >= 0; }
    void advance(int ms) {
        m_now += ms;
        if (m_deadline >= 0 && m_now >= m_deadline) {
            m_deadline = -1;
            if (onTimeout)
                onTimeout();
        }
    }
    void fire() { advance(int(std::max<qint64>(0, m_deadline - m_now))); }

private:
    qint64 m_now = 0;
    qint64 m_deadline = -1;
};

// A gate driven by the test only.
struct ScriptedGate {
    FakeWakeTimer* timer = new FakeWakeTimer;
    PauseWhenHidden gate{std::unique_ptr<WakeTimer>(timer), false};

    void close() {
        gate.blur();
        timer->fire();
    }
    void open() { gate.focus(); }
};

// Counts the paint events of the widgets it is installed on.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace talvix::test
