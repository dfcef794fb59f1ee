/*
 * Searches a drive for deleted files, lists what was found and sends the chosen ones to be saved
 * in a folder on another drive. start() and recover() ask the engine for these jobs, m_search and
 * m_save hold their state, and loadItems() turns the engine's finds into model rows. The choice
 * lives in the model and the view of it in the filter; changes to either lead to rebuild(), which
 * derives the widgets' state. m_drive is the drive to search next, while m_itemsDrive is where the
 * listed files came from, and the two can differ.
 */
#include "features/recovery/recover_files_card.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/platform/shell_links.h"
#include "features/recovery/found_list.h"
#include "features/recovery/recovery_drives.h"
#include "features/recovery/recovery_parts.h"
#include "features/recovery/recovery_texts.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/feature_card.h"
#include "kit/file_dialogs.h"
#include "kit/flow_layout.h"
#include "kit/icons.h"
#include "kit/modal_overlay.h"
#include "kit/pill_progress.h"
#include "kit/plain_label.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace talvix {

using namespace recovery;

RecoverFilesCard::RecoverFilesCard(EngineClient* client, std::optional<DriveRecord> drive, QWidget* parent)
    : SearchAndSaveCard(client, QStringLiteral("scan"), QStringLiteral("restore"),
                        QStringLiteral("recover files"), parent),
      m_drive(std::move(drive)) {
    setObjectName(QStringLiteral("recoverFilesCard"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_driveNote = new NoteBox;
    column->addWidget(m_driveNote);
    m_progress = new PillProgress(6);
    m_progress->setGrowMs(300);
    column->addWidget(m_progress);
    m_ssdNote = new NoteBox(kSsdNote);
    column->addWidget(m_ssdNote);

    m_browser = new QWidget;
    m_browser->setObjectName(QStringLiteral("resultBrowser"));
    auto* browser = new QVBoxLayout(m_browser);
    browser->setContentsMargins(0, 0, 0, 0);
    browser->setSpacing(10);
    auto* chips = new QWidget;
    auto* chipFlow = new FlowLayout(chips, 8, 8);
    for (const auto& [kind, name] : kindNames()) {
        // The init-capture gives the lambda its own copy of the kind, since it runs on a later
        // click when the loop's binding is gone.
        auto* pill = new KindPill(name, [this, kind = kind] { setKind(kind); });
        pill->setObjectName(QStringLiteral("kind-") + kind);
        chipFlow->addWidget(pill);
        m_kinds.insert(kind, pill);
    }
    browser->addWidget(chips);
    auto* tools = new QWidget;
    auto* toolFlow = new FlowLayout(tools, 8, 8);
    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("findField"));
    m_searchField->setPlaceholderText(QStringLiteral("Find by name or folder"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setMinimumWidth(240);
    m_searchField->setFixedHeight(34);
    auto* magnifier = m_searchField->addAction(QIcon(), QLineEdit::LeadingPosition);
    auto paintMagnifier = [magnifier] {
        magnifier->setIcon(QIcon(iconPixmap(u"search", 18, shield().muted, IconStyle::Outlined, 2.0)));
    };
    paintMagnifier();
    // The icon is a pixmap with the colour already in it, so a theme change needs a new one. The
    // call above draws the first, as the signal comes only on a change. With the field as context,
    // the connection ends together with the action the field owns.
    connect(&AppTheme::instance(), &AppTheme::changed, m_searchField, paintMagnifier);
    toolFlow->addWidget(m_searchField);
    m_overwritten = new KindPill(QString(), [this] { flipOverwritten(); });
    m_overwritten->setObjectName(QStringLiteral("overwrittenChip"));
    toolFlow->addWidget(m_overwritten);
    m_chooseAll = new CardButton(CardButtonLook::text, QStringLiteral("Choose all"));
    m_chooseAll->setObjectName(QStringLiteral("chooseAllFound"));
    toolFlow->addWidget(m_chooseAll);
    browser->addWidget(tools);
    m_model = new CheckListModel(this);
    m_filter = new CheckListFilter(m_model, this);
    // The filter's own default shows poor rows and this card's default hides them, so the card's
    // state is passed on before the first rows arrive.
    m_filter->setFilter(m_kind, m_hidePoor, {});
    m_list = new CheckListView(m_model, m_filter);
    m_list->setObjectName(QStringLiteral("foundList"));
    browser->addWidget(m_list);
    m_nothing = themedLabel(QStringLiteral("Nothing matches"), 13.5, QFont::Normal, &ShieldColors::muted);
    m_nothing->setObjectName(QStringLiteral("nothingMatches"));
    browser->addWidget(m_nothing);
    column->addWidget(m_browser);
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { refilter(); });
    // The save buttons show the number and size of the chosen rows, so each toggle rebuilds.
    // rebuild() must therefore never change the selection itself, or it would call itself again.
    // setRows() sends this signal too.
    connect(m_model, &CheckListModel::selectionChanged, this, &RecoverFilesCard::rebuild);
    connect(m_chooseAll, &QPushButton::clicked, this, &RecoverFilesCard::chooseAll);

    m_searchButton = new CardButton(CardButtonLook::filled, QStringLiteral("Search for deleted files"),
                                    QStringLiteral("search"));
    m_deep = new CardButton(CardButtonLook::tonal, QStringLiteral("Deep search"), QStringLiteral("explore"));
    makeJobButtons();
    m_recover->setObjectName(QStringLiteral("recoverFound"));
    connect(m_searchButton, &QPushButton::clicked, this, [this] { spawn(start(false), m_name); });
    connect(m_deep, &QPushButton::clicked, this, [this] { spawn(start(true), m_name); });

    mount(QStringLiteral("restore"), QStringLiteral("Recover deleted files"),
          QStringLiteral("Bring back deleted files, even from a drive that was formatted. Stop "
                         "using the drive until you are done: anything new saved to it can "
                         "overwrite deleted files. Recovered files are saved to another drive."),
          body, {m_stop, m_searchButton, m_deep, m_stopSave, m_recover, m_open});
    // Puts the widgets into a consistent state before the asynchronous refresh has anything to
    // show.
    rebuild();
    spawn(refresh(true), QStringLiteral("recover files"));
}

RecoverFilesCard::~RecoverFilesCard() = default;

bool RecoverFilesCard::itemsReady(const JobStatus&) const {
    return true; // whatever ended the search, what it found so far can be saved
}

ToastText RecoverFilesCard::savedToastFor(const JobStatus& save) const {
    return savedToast(save);
}

// Rebuilds by way of the model's signal, but only if something was chosen; an empty choice sends
// none.
void RecoverFilesCard::clearChoice() {
    m_model->clearSelection();
}

void RecoverFilesCard::setDrive(std::optional<DriveRecord> drive) {
    if (drive == m_drive)
        return;
    m_drive = std::move(drive);
    rebuild();
}

void RecoverFilesCard::setKind(const QString& kind) {
    m_kind = kind;
    refilter();
}

void RecoverFilesCard::flipOverwritten() {
    m_hidePoor = !m_hidePoor;
    refilter();
}

void RecoverFilesCard::chooseAll() {
    // Works on the rows that pass the filter and leaves hidden ones as they are. With 5 shown and
    // 2 of them chosen, the first press chooses the other 3 and the next one clears all 5.
    const QList<qint64> ids = m_filter->visibleIds();
    if (ids.isEmpty())
        return;
    m_model->select(ids, !m_filter->allVisibleSelected());
}

void RecoverFilesCard::refilter() {
    // The filter goes first, because fitRows() and rebuildBrowser() both read its row count.
    // Chosen rows that drop out of sight stay chosen.
    m_filter->setFilter(m_kind, m_hidePoor, m_searchField->text());
    m_list->fitRows();
    rebuild();
}

void RecoverFilesCard::rebuild() {
    m_focus.hold();
    const bool searching = m_search.running();
    const bool saving = m_save.running();
    const int items = int(m_model->rows().size());
    SearchView view{m_search, m_save, items, m_good, m_itemsDrive, m_itemsFs, m_drive};
    m_status->show(searchStatus(view));

    // Both flags are true without a drive, so that case shows no drive note; the search buttons
    // test m_drive themselves.
    const bool readable = !m_drive || !m_drive->unreadable();
    const bool searchable = !m_drive || m_drive->canSearch;
    showOneOf(m_stop, {m_searchButton, m_deep}, searching);
    m_searchButton->setEnabled(m_drive && readable && searchable && !m_busy && !saving);
    // Unlike the plain search, this one does not ask for a readable drive: on an unreadable drive
    // that can still be searched, only the deep search is enabled.
    m_deep->setEnabled(m_drive && searchable && !m_busy && !saving);
    showSaveButtons(m_model->selection().size(), m_model->selectedBytes());

    // The body: the first entry that applies.
    const bool running = searching || saving;
    // A running job outranks the note, so its progress stays in view when the page moves on to a
    // drive that can't be searched. Once no job runs, the note hides the results of an earlier
    // search as well.
    const bool showNote = !searchable && !running;
    m_driveNote->setVisible(showNote);
    if (showNote)
        m_driveNote->setText(m_drive->note.value_or(QString()));
    m_progress->setVisible(!showNote && running);
    // If both jobs run, the bar follows the save.
    if (!showNote && running)
        m_progress->setValue(saving ? m_save.progress : m_search.progress);
    const bool rest = !showNote && !running;
    // The hint goes by the selected drive, not the searched one, and gives way as soon as there
    // are rows.
    m_ssdNote->setVisible(rest && items == 0 && m_drive && m_drive->media == QStringLiteral("SSD"));
    m_browser->setVisible(rest && items > 0);
    if (rest && items > 0)
        rebuildBrowser(items);
    m_focus.release({m_stop, m_searchButton, m_deep, m_stopSave, m_recover, m_open});
}

void RecoverFilesCard::rebuildBrowser(int items) {
    for (const auto& [kind, name] : kindNames()) {
        KindPill* pill = m_kinds.value(kind);
        // Counts cover the whole find and not the filtered rows, so they hold still while the user
        // types. With 7 rows, 4 of one kind and 3 of another, "all" shows 7 and the two chips 4
        // and 3; a kind that is absent from the hash reads as 0 and its chip is hidden.
        const int count = kind == QLatin1String("all") ? items : m_kindCounts.value(kind);
        pill->setVisible(kind == QLatin1String("all") || count > 0);
        pill->setLabel(name + QLatin1Char(' ') + QString::number(count));
        pill->setSelected(kind == m_kind);
    }
    m_overwritten->setVisible(m_poor > 0);
    m_overwritten->setLabel(overwrittenLabel(m_poor, m_hidePoor));
    const int visible = m_filter->rowCount();
    const bool all = m_filter->allVisibleSelected();
    m_chooseAll->setIdleText(chooseAllLabel(visible, all));
    m_chooseAll->setEnabled(visible > 0);
    // Exactly one of the list and the "Nothing matches" label is visible.
    m_list->setVisible(visible > 0);
    m_nothing->setVisible(visible == 0);
}

QCoro::Task<> RecoverFilesCard::loadItems() {
    const QJsonObject answer = co_await alive(this, m_client->recoveryItems());
    FoundItems found = FoundItems::fromJson(answer);
    // These fields and the counts below have to be final before setRows(), whose signal runs
    // rebuild() at once and reads them.
    m_itemsDrive = found.drive;
    m_itemsFs = found.fs;
    m_kindCounts.clear();
    m_good = 0;
    m_poor = 0;
    QList<ListRow> rows;
    rows.reserve(found.items.size());
    for (const FoundItem& item : found.items) {
        ++m_kindCounts[item.kind];
        // The comparison adds 0 or 1. Chances other than these two enter neither count, so the
        // sums can fall short of the number of rows.
        m_good += item.chance == QLatin1String("good");
        m_poor += item.chance == QLatin1String("poor");
        const Line tag = chanceTag(item.chance);
        // The values follow the order of ListRow's fields. Name and folder are lowered once here,
        // so the filter need not do it for each row at each keystroke.
        rows.append(ListRow{item.id, item.name, item.kind, item.chance == QLatin1String("poor"),
                            item.name.toLower(), item.folder.value_or(QString()).toLower(), item.size,
                            tag.text, tag.color, item.folder, item.modified,
                            item.source == QLatin1String("deep")});
    }
    // The rows now hold what is needed, so the parsed list is freed before the model takes them
    // over.
    found.items.clear();
    const QString from = fromName(m_itemsDrive);
    // The model keeps this function and calls it when a row's second line is first asked for, long
    // after this coroutine has ended, so the drive name is captured by value. The item made here
    // carries only the fields copied from the row.
    m_model->setRows(std::move(rows), [from](const ListRow& row) {
        FoundItem item;
        item.folder = row.folder;
        item.modified = row.time;
        item.source = row.deep ? QStringLiteral("deep") : QString();
        return foundSubtitle(item, from);
    });
    // Only now does the filter count the new rows, so the height can't be set earlier.
    m_list->fitRows();
}

QCoro::Task<> RecoverFilesCard::start(bool deep) {
    if (!m_drive || m_busy)
        co_return;
    // Copied because the page can call setDrive() while the question is open; the search still
    // goes to the drive that was selected when it was asked for.
    const DriveRecord drive = *m_drive;
    if (deep) {
        auto asking = confirm(this, kDeepTitle, kDeepText, QStringLiteral("Search"));
        const bool yes = co_await alive(this, std::move(asking));
        if (!yes)
            co_return;
    }
    QCoro::Task<QJsonObject> request = m_client->startRecoveryScan(driveLetter(drive), deep);
    QCoro::Task<std::optional<QJsonObject>> sent = send(std::move(request));
    const std::optional<QJsonObject> answer = co_await alive(this, std::move(sent));
    if (answer) {
        // Reached only with an answer; otherwise the earlier search and its rows stay. m_search is
        // set before the rows are emptied, because setRows() triggers rebuild(), which should
        // already see the new job.
        m_search = JobStatus::fromJson(*answer);
        m_itemsOwed = false;
        m_model->setRows({}, {});
        m_list->fitRows();
        pollSoon();
    }
    endAction();
}

QCoro::Task<> RecoverFilesCard::recover() {
    if (m_busy || m_model->selection().isEmpty())
        co_return;
    auto choosing = chooseFolder(this, QStringLiteral("Save here"));
    const std::optional<QString> dest = co_await alive(this, std::move(choosing));
    if (!dest)
        co_return;
    // The files must land on another drive than the one they are read from.
    const QString searched = m_itemsDrive.value_or(QString()).toUpper();
    // With no known source drive the test below could prove nothing, so the save is refused. The
    // drive comes from the find and not from m_drive, which may have changed since the search.
    if (searched.isEmpty()) {
        showToast(this, kUnknownDriveRefusal, ToastKind::error);
        co_return;
    }
    // A plain string comparison against the upper-case source drive, so it holds only while
    // pathDrive() returns the same form.
    if (pathDrive(*dest) == searched) {
        showToast(this, sameDriveRefusal(fromName(m_itemsDrive)), ToastKind::error);
        co_return;
    }
    // A QSet has no fixed order, so the ids are sorted: 7, 2, 5 are sent as 2, 5, 7. They are read
    // after the folder dialog and so reflect the choice at that moment.
    QList<qint64> ids = m_model->selection().values();
    std::sort(ids.begin(), ids.end());
    co_await startSave(m_client->restoreRecovered(ids, *dest));
}

} // namespace talvix
