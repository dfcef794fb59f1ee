/*
 * Searches the snapshots of a chosen folder through the engine, lists the versions found and saves
 * the selected ones to another folder. searchFolder() starts the search and empties the list,
 * loadItems() fills it with the results, and recover() sends the selected ids to be saved. The
 * search and the save are separate jobs, m_search and m_save, and rebuild() derives the buttons,
 * progress and list from both. turnOn() stands apart: it enables snapshots for a drive when there
 * are none to search.
 */
#include "features/recovery/earlier_versions_card.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/platform/shell_links.h"
#include "features/recovery/found_list.h"
#include "features/recovery/recovery_parts.h"
#include "features/recovery/recovery_texts.h"
#include "kit/card_button.h"
#include "kit/feature_card.h"
#include "kit/file_dialogs.h"
#include "kit/pill_progress.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace talvix {

using namespace recovery;

EarlierVersionsCard::EarlierVersionsCard(EngineClient* client, QWidget* parent)
    : SearchAndSaveCard(client, QStringLiteral("versions"), QStringLiteral("versions-restore"),
                        QStringLiteral("earlier versions"), parent) {
    setObjectName(QStringLiteral("earlierVersionsCard"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_progress = new PillProgress(6);
    m_progress->setGrowMs(300);
    column->addWidget(m_progress);
    m_results = new QWidget;
    auto* results = new QVBoxLayout(m_results);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(4);
    m_chooseAll = new CardButton(CardButtonLook::text, QStringLiteral("Choose all"));
    m_chooseAll->setObjectName(QStringLiteral("chooseAllVersions"));
    results->addWidget(m_chooseAll, 0, Qt::AlignRight);
    m_model = new CheckListModel(this);
    m_filter = new CheckListFilter(m_model, this);
    m_list = new CheckListView(m_model, m_filter);
    m_list->setObjectName(QStringLiteral("versionsList"));
    results->addWidget(m_list);
    column->addWidget(m_results);
    // Each change of the selection redraws the card, since the save buttons and the label of the
    // choose-all button depend on it.
    connect(m_model, &CheckListModel::selectionChanged, this, &EarlierVersionsCard::rebuild);
    connect(m_chooseAll, &QPushButton::clicked, this,
            [this] { m_model->select(m_filter->visibleIds(), !m_filter->allVisibleSelected()); });

    m_searchButton =
        new CardButton(CardButtonLook::tonal, QStringLiteral("Choose a folder"), QStringLiteral("folder"));
    m_turnOn = new CardButton(CardButtonLook::filled, QStringLiteral("Turn on earlier versions"),
                              QStringLiteral("history"));
    // Has to come before the next line and mount(), which use the job buttons.
    makeJobButtons();
    m_recover->setObjectName(QStringLiteral("recoverVersions"));
    connect(m_searchButton, &QPushButton::clicked, this, [this] { spawn(searchFolder(), m_name); });
    connect(m_turnOn, &QPushButton::clicked, this, [this] { spawn(turnOn(), m_name); });
    mount(QStringLiteral("history"), QStringLiteral("Restore earlier versions"),
          QStringLiteral("Windows saves snapshots of your drives (restore points). From them Talvix "
                         "can bring back files that were deleted, overwritten, damaged or "
                         "encrypted by ransomware since the snapshot, even on an SSD. Choose the "
                         "folder the files were in."),
          body, {m_searchButton, m_stop, m_turnOn, m_recover, m_stopSave, m_open});
    rebuild();
    spawn(refresh(true), QStringLiteral("earlier versions"));
}

EarlierVersionsCard::~EarlierVersionsCard() = default;

// Only a search that reached "done" has items to load; any other state counts as not ready.
bool EarlierVersionsCard::itemsReady(const JobStatus& search) const {
    return search.state == QLatin1String("done");
}

ToastText EarlierVersionsCard::savedToastFor(const JobStatus& save) const {
    return versionsSavedToast(save);
}

void EarlierVersionsCard::clearChoice() {
    m_model->clearSelection();
}

// The drive named by the search job comes first, then the drive of the chosen folder. An empty
// text counts as missing in both steps, so with no search and no folder the result is C.
QString EarlierVersionsCard::turnOnDrive() const {
    if (m_search.drive && !m_search.drive->isEmpty())
        return *m_search.drive;
    const QString folderDrive = m_folder ? pathDrive(*m_folder) : QString();
    return folderDrive.isEmpty() ? QStringLiteral("C") : folderDrive;
}

void EarlierVersionsCard::rebuild() {
    m_focus.hold();
    const bool searching = m_search.running();
    const bool saving = m_save.running();
    VersionsView view{m_search, m_save, int(m_model->rows().size()), m_folder, m_snapshots, m_turnedOn};
    m_status->show(versionsStatus(view));

    showOneOf(m_stop, {m_searchButton}, searching);
    m_searchButton->setIdleText(m_search.state == QLatin1String("idle")
                                    ? QStringLiteral("Choose a folder")
                                    : QStringLiteral("Search another folder"));
    // No new search can be started during a save.
    m_searchButton->setEnabled(!m_busy && !saving);
    // Once turned on, the offer stays hidden for the life of this card, even while there are still
    // no snapshots.
    const bool offerTurnOn = noSnapshots(view) && !m_turnedOn;
    m_turnOn->setVisible(offerTurnOn);
    const qsizetype selected = m_model->selection().size();
    showSaveButtons(selected, m_model->selectedBytes());

    const bool running = searching || saving;
    m_progress->setVisible(running);
    if (running)
        m_progress->setValue(saving ? m_save.progress : m_search.progress);
    const int items = int(m_model->rows().size());
    m_results->setVisible(!running && items > 0);
    // The items > 0 test matters for an empty list: 0 selected of 0 items would otherwise count as
    // everything chosen.
    m_chooseAll->setIdleText(chooseAllLabel(items, items > 0 && selected == items));
    m_focus.release({m_stop, m_searchButton, m_turnOn, m_stopSave, m_recover, m_open});
}

// Also takes the folder and the number of snapshots from the answer, so a card built after the
// search was made still knows which folder it was for.
QCoro::Task<> EarlierVersionsCard::loadItems() {
    const QJsonObject answer = co_await alive(this, m_client->earlierVersions());
    VersionItems versions = VersionItems::fromJson(answer);
    m_folder = versions.folder;
    m_snapshots = versions.snapshots;
    // Copied for the subtitle function below, which may be called after this coroutine has ended
    // and m_search has moved on.
    const std::optional<QString> drive = m_search.drive;
    QList<ListRow> rows;
    rows.reserve(versions.items.size());
    for (const VersionItem& item : versions.items) {
        const Line tag = versionTag(item.status);
        // The values are matched to the fields by position, so their order must follow ListRow.
        // The folder and the snapshot are read back below as row.folder and row.time.
        rows.append(ListRow{item.id,
                            item.name,
                            {},
                            false,
                            {},
                            {},
                            item.size,
                            tag.text,
                            tag.color,
                            item.folder,
                            item.snapshot,
                            false});
    }
    m_model->setRows(std::move(rows), [drive](const ListRow& row) {
        // Only the folder and the snapshot are filled in again for the subtitle; a row without
        // them gives an empty folder and 0.
        VersionItem item;
        item.folder = row.folder.value_or(QString());
        item.snapshot = row.time.value_or(0);
        return versionSubtitle(item, drive);
    });
    m_list->fitRows();
}

// The dialog opens at the last folder searched, or at Documents before the first. Cancelling it
// leaves the card as it was.
QCoro::Task<> EarlierVersionsCard::searchFolder() {
    if (m_busy)
        co_return;
    auto choosing =
        chooseFolder(this, QStringLiteral("Search this folder"), m_folder.value_or(documentsFolder()));
    const std::optional<QString> folder = co_await alive(this, std::move(choosing));
    if (!folder)
        co_return;
    QCoro::Task<QJsonObject> request = m_client->startEarlierVersions(*folder);
    QCoro::Task<std::optional<QJsonObject>> sent = send(std::move(request));
    const std::optional<QJsonObject> answer = co_await alive(this, std::move(sent));
    // The old results go only once the engine has answered the request; without an answer they
    // stay listed with their folder.
    if (answer) {
        m_search = JobStatus::fromJson(*answer);
        m_folder = *folder;
        m_snapshots = 0;
        m_model->setRows({}, {});
        m_list->fitRows();
        pollSoon();
    }
    endAction();
}

QCoro::Task<> EarlierVersionsCard::recover() {
    if (m_busy || m_model->selection().isEmpty())
        co_return;
    auto choosing = chooseFolder(this, QStringLiteral("Save here"), documentsFolder());
    const std::optional<QString> dest = co_await alive(this, std::move(choosing));
    if (!dest)
        co_return;
    // The selection is read after the dialog has closed. Sorting makes the request independent of
    // the order in which the selection hands out its ids.
    QList<qint64> ids = m_model->selection().values();
    std::sort(ids.begin(), ids.end());
    co_await startSave(m_client->restoreEarlierVersions(ids, *dest));
}

// The card and its window are watched separately: if the card goes during the wait, the toast
// still shows in the window, while m_turnedOn, rebuild() and the signal are skipped. The drive is
// worked out once, before the wait, so the toast names the one that was sent.
QCoro::Task<> EarlierVersionsCard::turnOn() {
    const QString drive = turnOnDrive();
    QPointer self(this);
    QPointer<QWidget> context(window());
    try {
        co_await m_client->enableEarlierVersions(drive);
        if (self) {
            m_turnedOn = true;
            rebuild();
        }
        if (context)
            showToast(context, turnedOnText(drive), ToastKind::success,
                      QStringLiteral("Earlier versions turned on"));
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
    // Sent after success and failure alike, as long as the card is still there.
    if (self)
        emit actionEnded();
}

} // namespace talvix
