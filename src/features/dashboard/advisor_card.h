#pragma once

#include "features/dashboard/dashboard_answers.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace talvix {

class EngineClient;
class ReadAgain;

// The engine's checks of the Windows security settings: how many leave the PC open, and a
// one-click fix for those that have one. Hidden until the first answer (tried again every 5 s
// while the engine answers, and once when it answers after being down) and when the engine says
// the checks are not supported.
class AdvisorCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 5000;
    static constexpr int kReloadAfterFixMs = 2000;

    explicit AdvisorCard(EngineClient* client, QWidget* parent = nullptr);
    ~AdvisorCard() override;

    const std::optional<QJsonObject>& data() const { return m_data; }
    bool fixing(const QString& key) const { return m_fixing.contains(key); }
    bool showFine() const { return m_showFine; }
    // The card is drawn (data held and supported).
    bool shown() const;
    QString summary() const;
    // Success message of a fix of `check` whose answer is `answer`.
    static QString fixMessage(const QJsonObject& check, const QJsonObject& answer);

    // Tests: shorter waits.
    void setDelaysForTests(int retryMs, int reloadAfterFixMs);

signals:
    // After each load whose engine call failed.
    void loadFailed();
    // After each answer that was applied.
    void loaded();
    void fixEnded();

private:
    QCoro::Task<> load();
    QCoro::Task<> fix(dashboard::AdvisorCheck check);
    void rebuild();
    QWidget* row(const dashboard::AdvisorCheck& check, bool fine);

    EngineClient* m_client;
    std::optional<QJsonObject> m_data;
    std::optional<dashboard::AdvisorAnswer> m_read; // m_data as the card shows it
    QSet<QString> m_fixing;
    bool m_showFine = false;
    ReadAgain* m_retry; // a failed first load
    int m_reloadAfterFixMs = kReloadAfterFixMs;
    int m_loadsStarted = 0;
    int m_newestApplied = 0;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
};

} // namespace talvix
