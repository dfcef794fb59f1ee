/*
 * Runs reads on a timer that stops while the window is off screen, and repeats reads that failed.
 * A poll stopped by the window going away is marked held, and the window's return makes its read
 * and resumes the period. The retry helper tracks a pending read apart from its timer, so an
 * answering engine triggers the read even when no retry is running.
 */
#include "kit/engine_poll.h"

#include "core/engine/engine_reach.h"
#include "kit/pause_when_hidden.h"

namespace talvix {

EnginePoll::EnginePoll(int intervalMs, std::function<void()> read, QObject* parent)
    : QObject(parent), m_read(std::move(read)) {
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &EnginePoll::fire);
    m_gate = PauseWhenHidden::current();
    if (m_gate)
        connect(m_gate, &PauseWhenHidden::onScreenChanged, this, &EnginePoll::screenChanged);
}

bool EnginePoll::onScreen() const {
    return !m_gate || m_gate->onScreen();
}

void EnginePoll::start() {
    if (onScreen()) {
        m_held = false;
        m_timer.start();
    } else {
        m_timer.stop();
        m_held = true;
    }
}

void EnginePoll::start(int ms) {
    m_timer.setInterval(ms);
    start();
}

void EnginePoll::stop() {
    m_timer.stop();
    m_held = false;
}

void EnginePoll::fire() {
    if (m_read)
        m_read();
}

void EnginePoll::screenChanged() {
    if (!onScreen()) {
        if (m_timer.isActive()) {
            m_timer.stop();
            m_held = true;
        }
        return;
    }
    if (!m_held)
        return;
    // Back on screen: one read now, then the period as before.
    m_held = false;
    // A single shot is spent by the read below. A repeating timer restarts before the read, so a
    // read that calls stop() has the last word.
    if (!m_timer.isSingleShot())
        m_timer.start();
    fire();
}

// m_retry is given a copy of m_read, so m_read must stay declared before it.
ReadAgain::ReadAgain(EngineClient& client, std::function<void()> read, QObject* parent, int retryMs)
    : QObject(parent), m_client(client), m_read(std::move(read)), m_retry(retryMs, m_read, this) {
    m_retry.setSingleShot(true);
    EngineReach& reach = EngineReach::of(client);
    connect(&reach, &EngineReach::answered, this, [this] {
        if (!m_pending)
            return;
        // The read stays pending until succeeded(), so another failure still waits for the next
        // answer.
        m_retry.stop();
        if (m_read)
            m_read();
    });
    // Nothing to gain from trying while the engine is known to be down.
    connect(&reach, &EngineReach::wentDown, this, [this] { m_retry.stop(); });
}

void ReadAgain::failed() {
    m_pending = true;
    if (m_retry.interval() > 0 && !EngineReach::of(m_client).down())
        m_retry.start();
}

void ReadAgain::succeeded() {
    m_pending = false;
    m_retry.stop();
}

} // namespace talvix
