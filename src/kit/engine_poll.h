#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace talvix {

class EngineClient;
class PauseWhenHidden;

// An engine read on a timer that pauses while the window is hidden or minimised (a window left
// behind another program keeps reading, so progress keeps moving). A read that came due while
// the window was away is made once on its return. Otherwise used like a QTimer. It follows the
// app's animation gate of the moment it is made (none: always on screen).
class EnginePoll : public QObject {
    Q_OBJECT
public:
    EnginePoll(int intervalMs, std::function<void()> read, QObject* parent);

    void setInterval(int ms) { m_timer.setInterval(ms); }
    int interval() const { return m_timer.interval(); }
    void setSingleShot(bool singleShot) { m_timer.setSingleShot(singleShot); }
    void start();
    void start(int ms);
    void stop();
    // Started and not yet stopped (or fired, once for a single shot), the window away or not.
    bool isActive() const { return m_timer.isActive() || m_held; }
    // The timer itself runs (never while the window is away).
    bool ticking() const { return m_timer.isActive(); }

private:
    bool onScreen() const;
    void screenChanged();
    void fire();

    QPointer<PauseWhenHidden> m_gate;
    QTimer m_timer;
    std::function<void()> m_read;
    bool m_held = false;
};

// A read that failed is read again once when the engine answers after starting or being gone,
// as the status controller finds out. With a period it also tries every period meanwhile (the
// cards that say "Trying again…"), but never while the engine is known to be down nor while the
// window is away.
class ReadAgain : public QObject {
    Q_OBJECT
public:
    ReadAgain(EngineClient& client, std::function<void()> read, QObject* parent, int retryMs = 0);

    // The read failed: read again when the engine answers, and after the period if there is one.
    void failed();
    // The read worked: nothing more to read.
    void succeeded();
    bool pending() const { return m_pending; }
    // A retry after the period is on its way.
    bool retrying() const { return m_retry.isActive(); }
    EnginePoll& retryPoll() { return m_retry; }

private:
    EngineClient& m_client;
    std::function<void()> m_read;
    EnginePoll m_retry;
    bool m_pending = false;
};

} // namespace talvix
