#pragma once

#include "core/engine/models.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <optional>
#include <qcoro/qcorotask.h>

namespace talvix {

class EngineClient;

// Follows one scan job of the engine at a time: starts it, polls its progress every second while
// it runs, asks the engine to stop it, and takes over a scan the engine runs without the app
// having started it (scheduled, USB, or from before the app opened).
class ScanController : public QObject {
    Q_OBJECT
public:
    explicit ScanController(EngineClient& client, QObject* parent = nullptr);
    ~ScanController() override;

    EngineClient& client() const { return m_client; }
    // The job shown, as the engine last reported it.
    const std::optional<ScanRecord>& record() const { return m_record; }
    // The sentence the scan page shows.
    const std::optional<QString>& error() const { return m_error; }
    bool running() const { return m_record && m_record->running(); }
    // A stop was asked for and the job has not ended yet.
    bool cancelling() const { return m_cancelling; }
    // A start is on its way to the engine.
    bool starting() const { return m_starting; }
    // Failed polls in a row.
    int failures() const { return m_failures; }

    // Starts a scan of `kind` ("quick", "full", "custom" or "usb") and follows it. Does nothing
    // while a job runs or an earlier start is still on its way.
    QCoro::Task<> start(QString kind, QStringList paths = {});
    // Asks the engine to stop the followed scan.
    QCoro::Task<> cancel();
    // Forgets a finished job and its error; does nothing while the job runs.
    void clear();
    // Given the ids of the scans the engine reports as running, follows the first one when no
    // running scan is followed yet and the engine still reports it running. Failures are
    // ignored: the next status change tries again.
    QCoro::Task<> adopt(QStringList ids);
    // Stops polling; requests under way then finish without effect. A running job goes on in
    // the engine.
    void dispose();

    // Tests: a shorter poll period (for timers started afterwards), one poll now, and whether
    // the poll timer runs.
    void setPollIntervalForTests(int ms) { m_pollMs = ms; }
    QCoro::Task<> pollForTests() { return poll(); }
    bool pollingForTests() const { return m_timer && m_timer->isActive(); }
    int pollIntervalForTests() const { return m_timer ? m_timer->interval() : 0; }

signals:
    void changed();

private:
    QCoro::Task<> poll();
    // Replaces the poll timer with a fresh one.
    void restartPolling();
    void stopPolling();
    // Called after an await: the controller was destroyed or disposed meanwhile.
    // Reads through `self` only, never through a `this` that may be gone.
    static bool gone(const QPointer<ScanController>& self) { return !self || self->m_disposed; }

    EngineClient& m_client;
    std::optional<ScanRecord> m_record;
    std::optional<QString> m_error;
    QPointer<QTimer> m_timer;
    int m_failures = 0;
    bool m_ticking = false;
    bool m_cancelling = false;
    bool m_adopting = false;
    bool m_starting = false;
    // Counts every change of the followed job, so an answer about a job no longer followed
    // (a poll or stop that was under way when a new scan started) is dropped.
    quint64 m_job = 0;
    bool m_disposed = false;
    int m_pollMs = 1000;
};

} // namespace talvix
