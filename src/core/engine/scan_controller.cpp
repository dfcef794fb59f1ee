#include "core/engine/scan_controller.h"

#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"

namespace talvix {
namespace {
constexpr int kShownFromFailure = 5;
const QString kEngineRestarted =
    QStringLiteral("The scan stopped because the Talvix engine restarted. Start it again to finish.");
} // namespace

ScanController::ScanController(EngineClient& client, QObject* parent) : QObject(parent), m_client(client) {}

ScanController::~ScanController() {
    dispose();
}

QCoro::Task<> ScanController::start(QString kind, QStringList paths) {
    // A second press while the first start is on its way, or while a job runs, would make a
    // second job in the engine that nobody follows.
    if (m_disposed || m_starting || running()) {
        co_return;
    }
    QPointer self(this);
    m_error.reset();
    m_cancelling = false;
    m_failures = 0;
    m_starting = true;
    std::optional<ScanRecord> started;
    try {
        started = co_await m_client.startScan(std::move(kind), std::move(paths));
    } catch (const EngineException& e) {
        if (gone(self)) {
            co_return;
        }
        m_starting = false;
        // What was followed before stays followed.
        m_error = e.message();
        emit changed();
        co_return;
    } catch (...) {
        if (self) {
            m_starting = false;
        }
        throw;
    }
    if (gone(self)) {
        co_return;
    }
    m_starting = false;
    m_record = std::move(started);
    ++m_job;
    m_cancelling = false;
    m_failures = 0;
    restartPolling();
    emit changed();
}

QCoro::Task<> ScanController::poll() {
    if (m_disposed || m_ticking || !m_record || m_record->id.isEmpty()) {
        co_return;
    }
    QPointer self(this);
    const quint64 job = m_job;
    const QString id = m_record->id;
    m_ticking = true;
    std::optional<ScanRecord> answer;
    std::optional<EngineException> failure;
    try {
        answer = co_await m_client.scan(id);
    } catch (const EngineException& e) {
        failure = e;
    } catch (...) {
        if (self) {
            m_ticking = false;
        }
        throw;
    }
    if (gone(self)) {
        co_return;
    }
    m_ticking = false;
    if (job != m_job) {
        // A new job is followed now; this answer is about the old one.
        co_return;
    }
    if (answer) {
        m_record = std::move(answer);
        if (m_failures >= kShownFromFailure) {
            m_error.reset(); // it was the failure sentence
        }
        m_failures = 0;
        if (!m_record->running()) {
            stopPolling();
            m_cancelling = false;
        }
    } else if (failure->statusCode() == 404) {
        // The engine no longer knows the job: it started afresh.
        stopPolling();
        m_record.reset();
        ++m_job;
        m_cancelling = false;
        m_error = kEngineRestarted;
    } else if (++m_failures >= kShownFromFailure) {
        // A few misses in a row are normal while the engine is busy; only a run of them shows.
        m_error = failure->message();
    }
    emit changed();
}

QCoro::Task<> ScanController::cancel() {
    // A job that has ended needs no stop, and the stopping mark would never be cleared.
    if (m_disposed || !running() || m_cancelling) {
        co_return;
    }
    QPointer self(this);
    const quint64 job = m_job;
    const QString id = m_record->id;
    m_cancelling = true;
    emit changed();
    std::optional<EngineException> failure;
    try {
        // The poll sees the job end and clears the mark.
        co_await m_client.cancelScan(id);
    } catch (const EngineException& e) {
        failure = e;
    }
    if (!failure || gone(self) || job != m_job) {
        co_return;
    }
    m_cancelling = false;
    m_error = failure->message();
    emit changed();
}

void ScanController::clear() {
    if (m_disposed || running()) {
        return;
    }
    // A taken-over job that had already ended may still have its first poll due.
    stopPolling();
    m_record.reset();
    m_error.reset();
    ++m_job;
    emit changed();
}

QCoro::Task<> ScanController::adopt(QStringList ids) {
    if (m_disposed || running() || ids.isEmpty() || m_adopting) {
        co_return;
    }
    QPointer self(this);
    m_adopting = true;
    std::optional<ScanRecord> found;
    try {
        found = co_await m_client.scan(ids.first());
    } catch (const EngineException&) {
        // Nothing is shown; the next status change tries again.
    } catch (...) {
        if (self) {
            m_adopting = false;
        }
        throw;
    }
    if (gone(self)) {
        co_return;
    }
    m_adopting = false;
    // A scan started meanwhile is the one the user asked for. A job that has ended is not taken
    // over: the status naming it may be a few seconds old, and it would bring back a finished
    // scan the user has just put away with "New scan".
    if (!found || !found->running() || running()) {
        co_return;
    }
    m_record = std::move(found);
    ++m_job;
    m_cancelling = false;
    m_failures = 0;
    restartPolling();
    emit changed();
}

void ScanController::dispose() {
    m_disposed = true;
    stopPolling();
}

void ScanController::restartPolling() {
    stopPolling();
    if (m_disposed) {
        return;
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(m_pollMs);
    connect(m_timer, &QTimer::timeout, this, [this] { spawn(poll()); });
    m_timer->start();
}

void ScanController::stopPolling() {
    if (m_timer) {
        // Later, not now: this may run inside the timer's own tick.
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

} // namespace talvix
