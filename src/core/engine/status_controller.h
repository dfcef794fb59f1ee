#pragma once

#include "core/engine/models.h"
#include "core/engine/protection_state.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>
#include <qcoro/qcorotask.h>

namespace talvix {

class EngineClient;

// Keeps the app's picture of the engine current: brings the engine up, reads its status every
// 3 s, starts it again when it is gone and ends it when it has hung.
class StatusController : public QObject {
    Q_OBJECT
public:
    explicit StatusController(EngineClient& client, QObject* parent = nullptr);
    ~StatusController() override;

    EngineClient& client() const { return m_client; }
    const std::optional<EngineStatus>& status() const { return m_status; }
    const std::optional<QString>& error() const { return m_error; }
    bool booting() const { return m_booting; }
    ProtectionState state() const;

    // Makes sure the engine runs, then reads the status every 3 s.
    QCoro::Task<> boot();
    // One status read; never throws an EngineException.
    QCoro::Task<> refresh();
    // One watchdog tick.
    QCoro::Task<> lookForLife();
    // Stops both timers; reads under way then finish without effect.
    void dispose();

    // Tests: shorter periods for the two timers.
    void setIntervalsForTests(int refreshMs, int watchMs);
    int missesForTests() const { return m_misses; }
    // The watchdog's timer runs: only while booting or in error (a tick then does nothing).
    bool watching() const { return m_watchTimer && m_watchTimer->isActive(); }

signals:
    void changed();

private:
    void restartEngine();
    void syncWatch();
    QCoro::Task<> startEngine();

    EngineClient& m_client;
    std::optional<EngineStatus> m_status;
    std::optional<QString> m_error;
    bool m_booting = true;
    QPointer<QTimer> m_refreshTimer;
    QPointer<QTimer> m_watchTimer;
    bool m_probing = false;
    int m_misses = 0;
    std::optional<QJsonObject> m_lastJson;
    // The answer m_lastJson was read from, as it came: the same bytes again are not decoded.
    std::optional<QByteArray> m_lastAnswer;
    std::optional<QDateTime> m_lastRestart;
    // Overlapping reads: only a result newer than the last applied one is used.
    quint64 m_readsStarted = 0;
    quint64 m_readApplied = 0;
    bool m_disposed = false;
    int m_refreshMs = 3000;
    int m_watchMs = 5000;
};

} // namespace talvix
