/*
 * Offers a widget for finding and restoring deleted files, built on a base class that it supplies
 * with rows, toast texts and a way to clear the choice through the private overrides. Rows flow
 * from the model through the filter to the list. setKind(), flipOverwritten() and the search field
 * change only what the filter lets through, whereas chooseAll() changes the model's selection.
 */
#pragma once

#include "features/recovery/recovery_card.h"

#include <QHash>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

// Declared and not included, here and below, because the header only uses pointers to these
// classes.
class QLabel;
class QLineEdit;

namespace talvix {

class CardButton;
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
class RecoverFilesCard : public recovery::SearchAndSaveCard {
    Q_OBJECT
public:
    RecoverFilesCard(EngineClient* client, std::optional<recovery::DriveRecord> drive,
                     QWidget* parent = nullptr);
    ~RecoverFilesCard() override;

    // The page's selection: changes what can be started, never what was found.
    void setDrive(std::optional<recovery::DriveRecord> drive);

    CardButton* searchButton() const { return m_searchButton; }
    CardButton* deepButton() const { return m_deep; }
    CardButton* chooseAllButton() const { return m_chooseAll; }
    recovery::KindPill* overwrittenChip() const { return m_overwritten; }
    // Null for a kind that has no chip.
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

    // Does nothing without a drive or while the card is busy; a deep search also needs the user's
    // consent first.
    QCoro::Task<> start(bool deep);
    QCoro::Task<> recover() override;
    void setKind(const QString& kind);
    void flipOverwritten();
    void chooseAll();

private:
    void rebuild() override;
    QCoro::Task<> loadItems() override;
    bool itemsReady(const recovery::JobStatus& search) const override;
    recovery::ToastText savedToastFor(const recovery::JobStatus& save) const override;
    void clearChoice() override;
    void rebuildBrowser(int items);
    void refilter();

    std::optional<recovery::DriveRecord> m_drive;
    // Source drive of the listed rows as the engine reported it. recover() compares the
    // destination with this one, so it must change together with the rows.
    std::optional<QString> m_itemsDrive;
    std::optional<QString> m_itemsFs;
    // Holds only kinds that occur in the current find; loadItems() fills it anew.
    QHash<QString, int> m_kindCounts;
    int m_good = 0;
    int m_poor = 0;
    QString m_kind = QStringLiteral("all");
    // Poor rows start out hidden, so a find made up of nothing else opens with "Nothing matches"
    // although its rows are there.
    bool m_hidePoor = true;
    recovery::NoteBox* m_driveNote;
    PillProgress* m_progress;
    recovery::NoteBox* m_ssdNote;
    QWidget* m_browser;
    // Filled once in the constructor from kindNames(); rebuildBrowser() walks the same names and
    // uses each pointer unchecked, so both must see the same list.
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
};

} // namespace talvix
