#pragma once

#include "features/recovery/recovery_card.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

namespace talvix {

class CardButton;
class PillProgress;

namespace recovery {
class CheckListFilter;
class CheckListModel;
class CheckListView;
class StatusKeeper;
} // namespace recovery

// Brings back older copies of a folder's files from the snapshots Windows keeps of its drive.
class EarlierVersionsCard : public recovery::SearchAndSaveCard {
    Q_OBJECT
public:
    explicit EarlierVersionsCard(EngineClient* client, QWidget* parent = nullptr);
    ~EarlierVersionsCard() override;

    CardButton* searchButton() const { return m_searchButton; }
    CardButton* turnOnButton() const { return m_turnOn; }
    CardButton* chooseAllButton() const { return m_chooseAll; }
    recovery::CheckListModel* model() const { return m_model; }
    recovery::CheckListView* list() const { return m_list; }
    PillProgress* progress() const { return m_progress; }

    QCoro::Task<> searchFolder();
    QCoro::Task<> recover() override;
    QCoro::Task<> turnOn();

private:
    void rebuild() override;
    QCoro::Task<> loadItems() override;
    bool itemsReady(const recovery::JobStatus& search) const override;
    recovery::ToastText savedToastFor(const recovery::JobStatus& save) const override;
    void clearChoice() override;
    // The drive to keep earlier versions of: the searched folder's, else C (the system drive).
    QString turnOnDrive() const;

    std::optional<QString> m_folder;
    qint64 m_snapshots = 0;
    bool m_turnedOn = false;
    PillProgress* m_progress;
    QWidget* m_results;
    CardButton* m_chooseAll;
    recovery::CheckListModel* m_model;
    recovery::CheckListFilter* m_filter;
    recovery::CheckListView* m_list;
    CardButton* m_searchButton;
    CardButton* m_turnOn;
};

} // namespace talvix
