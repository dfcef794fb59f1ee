#pragma once

#include "features/recovery/recovery_answers.h"
#include "features/recovery/recovery_parts.h"

#include <QHash>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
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
class KindPill;
class NoteBox;
class StatusKeeper;
} // namespace recovery

// Searches the chosen drive for deleted files and saves the chosen ones to another drive.
class RecoverFilesCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 1000;
    static constexpr int kRetryMs = 3000;

    RecoverFilesCard(EngineClient* client, std::optional<recovery::DriveRecord> drive,
                     QWidget* parent = nullptr);
    ~RecoverFilesCard() override;

    // The page's selection: changes what can be started, never what was found.
    void setDrive(std::optional<recovery::DriveRecord> drive);

    FeatureCard* card() const { return m_card; }
    CardButton* searchButton() const { return m_searchButton; }
    CardButton* deepButton() const { return m_deep; }
    CardButton* stopButton() const { return m_stop; }
    CardButton* recoverButton() const { return m_recover; }
    CardButton* stopSaveButton() const { return m_stopSave; }
    CardButton* openButton() const { return m_open; }
    CardButton* chooseAllButton() const { return m_chooseAll; }
    recovery::KindPill* overwrittenChip() const { return m_overwritten; }
    recovery::KindPill* kindChip(const QString& kind) const { return m_kinds.value(kind); }
    QLineEdit* searchField() const { return m_searchField; }
    recovery::CheckListModel* model() const { return m_model; }
    recovery::CheckListFilter* filter() const { return m_filter; }
    recovery::CheckListView* list() const { return m_list; }
    QLabel* nothingMatches() const { return m_nothing; }
    recovery::NoteBox* driveNote() const { return m_driveNote; }
    recovery::NoteBox* ssdNote() const { return m_ssdNote; }
    QWidget* browser() const { return m_browser; }
    PillProgress* progress() const { return m_progress; }
    const recovery::JobStatus& search() const { return m_search; }
    const recovery::JobStatus& save() const { return m_save; }
    bool polling() const;

    QCoro::Task<> refresh(bool loadItems = false);
    QCoro::Task<> start(bool deep);
    QCoro::Task<> recover();
    QCoro::Task<> cancel(QString job);
    void setKind(const QString& kind);
    void flipOverwritten();
    void chooseAll();

signals:
    void refreshed();
    void actionEnded();

private:
    QCoro::Task<> loadItems();
    void restoreFinished(const recovery::JobStatus& save);
    void rebuild();
    void rebuildBrowser(int items);
    void refilter();

    EngineClient* m_client;
    recovery::FocusKeeper m_focus{this};
    std::optional<recovery::DriveRecord> m_drive;
    recovery::JobStatus m_search;
    recovery::JobStatus m_save;
    std::optional<QString> m_itemsDrive;
    std::optional<QString> m_itemsFs;
    QHash<QString, int> m_kindCounts;
    int m_good = 0;
    int m_poor = 0;
    QString m_kind = QStringLiteral("all");
    bool m_hidePoor = true;
    bool m_busy = false;
    bool m_itemsOwed = false;
    QTimer* m_poll;
    FeatureCard* m_card;
    recovery::StatusKeeper* m_status;
    recovery::NoteBox* m_driveNote;
    PillProgress* m_progress;
    recovery::NoteBox* m_ssdNote;
    QWidget* m_browser;
    QHash<QString, recovery::KindPill*> m_kinds;
    QLineEdit* m_searchField;
    recovery::KindPill* m_overwritten;
    CardButton* m_chooseAll;
    recovery::CheckListModel* m_model;
    recovery::CheckListFilter* m_filter;
    recovery::CheckListView* m_list;
    QLabel* m_nothing;
    CardButton* m_searchButton;
    CardButton* m_deep;
    CardButton* m_stop;
    CardButton* m_recover;
    CardButton* m_stopSave;
    CardButton* m_open;
};

} // namespace talvix
