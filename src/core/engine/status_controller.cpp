#include "core/engine/status_controller.h"

#include "core/animation_wake.h"
#include "core/async.h"
#include "core/crash_log.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/engine/engine_reach.h"
#include "core/engine/http_exchange.h"
#include "core/now.h"

namespace talvix {
namespace {
constexpr qint64 kRestartSpacingMs = 30000;
constexpr int kMissesBeforeEnd = 18;
const QString kStoppedAnswering = QStringLiteral("Stopped answering for 90 s: ended and started again");

// Everything the decoding of an answer depends on.
QByteArray answerBytes(const HttpAnswer& answer) {
    return QByteArray::number(answer.status) + '\n' + answer.contentType + '\n' + answer.body;
}
} // namespace

StatusController::StatusController(EngineClient& client, QObject* parent)
    : QObject(parent), m_client(client) {}

StatusController::~StatusController() {
    dispose();
}

ProtectionState StatusController::state() const {
    if (!m_status && !m_error) {
        return ProtectionState(ProtectionState::checking);
    }
    return ProtectionState::of(m_status ? &*m_status : nullptr);
}

void StatusController::setIntervalsForTests(int refreshMs, int watchMs) {
    m_refreshMs = refreshMs;
    m_watchMs = watchMs;
}

QCoro::Task<> StatusController::boot() {
    QPointer self(this);
    m_booting = true;
    EngineReach::of(m_client).setDown(true);
    emit changed();
    if (!m_watchTimer && !m_disposed) {
        m_watchTimer = new QTimer(this);
        m_watchTimer->setInterval(m_watchMs);
        connect(m_watchTimer, &QTimer::timeout, this,
                [this] { spawn(lookForLife(), QStringLiteral("engine watch")); });
        m_watchTimer->start();
    }
    syncWatch();
    // Whatever happens while starting, the app goes on to read and keeps reading.
    co_await startEngine();
    if (!self || m_disposed) {
        co_return;
    }
    m_booting = false;
    try {
        co_await refresh();
    } catch (...) {
        CrashLog::recordCurrent(QStringLiteral("background"));
    }
    if (!self || m_disposed) {
        co_return;
    }
    syncWatch();
    delete m_refreshTimer;
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(m_refreshMs);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { spawn(refresh()); });
    m_refreshTimer->start();
}

QCoro::Task<> StatusController::startEngine() {
    m_lastRestart = now();
    try {
        co_await m_client.ensureRunning();
    } catch (...) {
        CrashLog::recordCurrent(QStringLiteral("engine"));
    }
}

QCoro::Task<> StatusController::refresh() {
    QPointer self(this);
    const quint64 read = ++m_readsStarted;
    // A read that completes after a newer one has been applied would bring back stale data.
    const auto stale = [&] { return !self || m_disposed || read < m_readApplied; };
    try {
        HttpAnswer answer = co_await m_client.statusAnswer();
        if (stale()) {
            co_return;
        }
        // Compared when it arrives, not when it was asked for: an older read may have been
        // applied meanwhile.
        QByteArray bytes = answerBytes(answer);
        if (m_lastAnswer == bytes && !m_error) {
            m_readApplied = read;
            EngineReach::of(m_client).setDown(false);
            co_return;
        }
        const QJsonObject json = co_await EngineClient::statusFrom(std::move(answer));
        if (stale()) {
            co_return;
        }
        m_readApplied = read;
        // The same document as the last one (compared as JSON values, as their texts would be).
        if (m_lastJson == json && !m_error) {
            m_lastAnswer = std::move(bytes);
            EngineReach::of(m_client).setDown(false);
            co_return;
        }
        try {
            m_status = EngineStatus::fromJson(json);
            m_lastJson = json;
            m_lastAnswer = std::move(bytes);
            m_error.reset();
            animationWake().wake();
        } catch (const ModelError&) {
            m_lastJson.reset();
            m_lastAnswer.reset();
            m_status.reset();
            m_error = kCouldNotUnderstand;
        }
        // Pages read again what failed; the controller's own listeners hear of it just after.
        EngineReach::of(m_client).setDown(false);
        syncWatch();
    } catch (const EngineException& e) {
        if (stale()) {
            co_return;
        }
        m_readApplied = read;
        m_lastJson.reset();
        m_lastAnswer.reset();
        m_status.reset();
        m_error = e.message();
        // No answer (gone, silent, no key yet or a key it turns away): the pages' reads fail the
        // same way until it answers. An answer it sent, even a bad one, is an engine that runs.
        if (!e.statusCode() && e.message() != kCouldNotUnderstand) {
            EngineReach::of(m_client).setDown(true);
        }
        if (e.unreachable()) {
            restartEngine();
        }
        syncWatch();
    }
    emit changed();
}

// Woken every 5 s only while a tick has something to watch: a hidden window's app otherwise wakes
// for nothing between two status reads.
void StatusController::syncWatch() {
    if (!m_watchTimer || m_disposed) {
        return;
    }
    const bool needed = m_booting || m_error.has_value();
    if (needed && !m_watchTimer->isActive()) {
        m_watchTimer->start();
    } else if (!needed && m_watchTimer->isActive()) {
        m_watchTimer->stop();
        m_misses = 0;
    }
}

void StatusController::restartEngine() {
    const QDateTime at = now();
    if (m_lastRestart && m_lastRestart->msecsTo(at) < kRestartSpacingMs) {
        return;
    }
    spawn(startEngine(), QStringLiteral("engine"));
}

QCoro::Task<> StatusController::lookForLife() {
    if (m_probing || m_disposed) {
        co_return;
    }
    if (!m_booting && !m_error) {
        m_misses = 0;
        co_return;
    }
    QPointer self(this);
    m_probing = true;
    try {
        const bool alive = co_await m_client.isRunning();
        if (!self) {
            co_return;
        }
        if (alive) {
            m_misses = 0;
        } else if (++m_misses >= kMissesBeforeEnd) {
            m_misses = 0;
            const bool ended = co_await m_client.endStuckEngine();
            if (!self) {
                co_return;
            }
            if (ended) {
                CrashLog::record(QStringLiteral("engine"), kStoppedAnswering);
                m_lastRestart.reset();
                restartEngine();
            } else if (!m_client.engineProcessAlive()) {
                // Nothing to end and nothing running: silence means the engine is simply gone.
                m_lastRestart.reset();
                restartEngine();
            }
        }
    } catch (...) {
        CrashLog::recordCurrent(QStringLiteral("engine watch"));
    }
    if (self) {
        m_probing = false;
    }
}

void StatusController::dispose() {
    m_disposed = true;
    delete m_refreshTimer;
    delete m_watchTimer;
}

} // namespace talvix
