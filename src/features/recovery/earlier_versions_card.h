#pragma once

#include "features/recovery/recovery_answers.h"
#include "features/recovery/recovery_parts.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QTimer;

namespace talvix {

class CardButton;
class EngineClient;
class FeatureCard;
class PillProgress;

namespace recovery {
class CheckListFilter;
class CheckListModel;
class CheckListView;
class StatusKeeper;
} // namespace recovery

// Brings back older copies of a folder's files from the snapshots Windows keeps of its drive.
class EarlierVersionsCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 1000;
    static constexpr int kRetryMs = 3000;

    explicit EarlierVersionsCard(EngineClient* client, QWidget* parent = nullptr);
    ~EarlierVersionsCard() override;

    FeatureCard* card() const { return m_card; }
    CardButton* searchButton() const { return m_searchButton; }
    CardButton* stopButton() const { return m_stop; }
    CardButton* turnOnButton() const { return m_turnOn; }
    CardButton* recoverButton() const { return m_recover; }
    CardButton* stopSaveButton() const { return m_stopSave; }
    CardButton* openButton() const { return m_open; }
    CardButton* chooseAllButton() const { return m_chooseAll; }
    recovery::CheckListModel* model() const { return m_model; }
    recovery::CheckListView* list() const { return m_list; }
    PillProgress* progress() const { return m_progress; }
    const recovery::JobStatus& search() const { return m_search; }
    const recovery::JobStatus& save() const { return m_save; }
    bool polling() const;

    QCoro::Task<> refresh(bool loadItems = false);
    QCoro::Task<> searchFolder();
    QCoro::Task<> recover();
    QCoro::Task<> turnOn();
    QCoro::Task<> cancel(QString job);

signals:
    void refreshed();
    void actionEnded();

private:
    QCoro::Task<> loadItems();
    void restoreFinished(const recovery::JobStatus& save);
    void rebuild();
    // The drive of the searched folder, empty when unknown.
    QString searchedDrive() const;

    EngineClient* m_client;
    recovery::FocusKeeper m_focus{this};
    recovery::JobStatus m_search;
    recovery::JobStatus m_save;
    std::optional<QString> m_folder;
    qint64 m_snapshots = 0;
    bool m_busy = false;
    bool m_turnedOn = false;
    bool m_itemsOwed = false;
    QTimer* m_poll;
    FeatureCard* m_card;
    recovery::StatusKeeper* m_status;
    PillProgress* m_progress;
    QWidget* m_results;
    CardButton* m_chooseAll;
    recovery::CheckListModel* m_model;
    recovery::CheckListFilter* m_filter;
    recovery::CheckListView* m_list;
    CardButton* m_searchButton;
    CardButton* m_stop;
    CardButton* m_turnOn;
    CardButton* m_recover;
    CardButton* m_stopSave;
    CardButton* m_open;
};

} // namespace talvix
