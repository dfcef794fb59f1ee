#pragma once

#include "features/performance/performance_answers.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

namespace talvix {

class CardButton;

class EngineClient;
class EnginePoll;
class FeatureCard;
class LinearProgress;
class ReadAgain;

namespace performance {
class ShowAllButton;
class UpdateList;
} // namespace performance

// Outdated apps, security fixes first: one at a time or all security fixes at once. The engine's
// jobs are followed every 3 s while one runs and each end is reported once; the job timer goes with
// the card.
class AppUpdater : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 3000;
    static constexpr int kRetryMs = 3000;

    explicit AppUpdater(EngineClient* client, QWidget* parent = nullptr);
    ~AppUpdater() override;

    // Loads the update list; `refresh` asks the engine to look again.
    QCoro::Task<> load(bool refresh = false);

    const std::optional<performance::UpdateAnswer>& updates() const { return m_updates; }
    bool checking() const { return m_checking; }
    bool showAll() const { return m_showAll; }
    const std::optional<QString>& error() const { return m_error; }
    bool polling() const;
    FeatureCard* card() const { return m_card; }
    performance::UpdateList* list() const { return m_list; }

signals:
    void loaded();
    void polled();
    void updateEnded();

private:
    void watchJobs();
    QCoro::Task<> poll();
    QCoro::Task<> update(QStringList ids);
    void rebuild();
    void showRows();
    void showNotice();
    // The answer read, or none when it cannot be shown (the notice then stands in).
    std::optional<performance::UpdateAnswer> read(const QJsonObject& answer);

    EngineClient* m_client;
    std::optional<performance::UpdateAnswer> m_updates;
    bool m_checking = false;
    bool m_batchFollowed = false; // the batch button's updates are sent or still run
    bool m_batchSending = false;
    bool m_showAll = false;
    bool m_rowsStale = true;
    std::optional<QString> m_error;
    int m_readsStarted = 0;
    int m_checksStarted = 0;
    int m_newestApplied = 0;
    EnginePoll* m_jobTimer;
    ReadAgain* m_retry; // a failed first read: "Trying again…"
    FeatureCard* m_card;
    LinearProgress* m_reading;
    performance::UpdateList* m_list;
    performance::ShowAllButton* m_all;
    CardButton* m_batch;
    CardButton* m_check;
};

} // namespace talvix
