#include "features/recovery/earlier_versions_card.h"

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
    : QWidget(parent), m_client(client) {
    m_poll = new QTimer(this);
    m_poll->setSingleShot(true);
    connect(m_poll, &QTimer::timeout, this, [this] { spawn(refresh(), QStringLiteral("earlier versions")); });
    // The card's shadow paints as if this holder were not there.
    setProperty("talvixShadowPassThrough", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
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
    results->addWidget(m_chooseAll, 0, Qt::AlignRight);
    m_model = new CheckListModel(this);
    m_filter = new CheckListFilter(m_model, this);
    m_list = new CheckListView(m_model, m_filter);
    m_list->setObjectName(QStringLiteral("versionsList"));
    results->addWidget(m_list);
    column->addWidget(m_results);
    connect(m_model, &CheckListModel::selectionChanged, this, &EarlierVersionsCard::rebuild);
    connect(m_chooseAll, &QPushButton::clicked, this,
            [this] { m_model->select(m_filter->visibleIds(), !m_filter->allVisibleSelected()); });

    m_searchButton =
        new CardButton(CardButtonLook::tonal, QStringLiteral("Choose a folder"), QStringLiteral("folder"));
    m_stop = new CardButton(CardButtonLook::outlined, QStringLiteral("Stop"));
    m_turnOn = new CardButton(CardButtonLook::filled, QStringLiteral("Turn on earlier versions"),
                              QStringLiteral("history"));
    m_recover = new CardButton(CardButtonLook::filled, QStringLiteral("Recover"), QStringLiteral("download"));
    m_stopSave = new CardButton(CardButtonLook::outlined, QStringLiteral("Stop recovering"));
    m_open = new CardButton(CardButtonLook::text, QStringLiteral("Open recovered files"),
                            QStringLiteral("folder_open"));
    connect(m_searchButton, &QPushButton::clicked, this,
            [this] { spawn(searchFolder(), QStringLiteral("earlier versions")); });
    connect(m_stop, &QPushButton::clicked, this,
            [this] { spawn(cancel(QStringLiteral("versions")), QStringLiteral("earlier versions")); });
    connect(m_turnOn, &QPushButton::clicked, this,
            [this] { spawn(turnOn(), QStringLiteral("earlier versions")); });
    connect(m_recover, &QPushButton::clicked, this,
            [this] { spawn(recover(), QStringLiteral("earlier versions")); });
    connect(m_stopSave, &QPushButton::clicked, this, [this] {
        spawn(cancel(QStringLiteral("versions-restore")), QStringLiteral("earlier versions"));
    });
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_save.folder)
            spawn(openFolder(*m_save.folder), QStringLiteral("earlier versions"));
    });
    FeatureCardOptions options;
    options.body = body;
    options.actions = {m_searchButton, m_stop, m_turnOn, m_recover, m_stopSave, m_open};
    options.status = QString();
    m_card = new FeatureCard(
        QStringLiteral("history"), QStringLiteral("Restore earlier versions"),
        QStringLiteral("Windows saves snapshots of your drives (restore points). From them Talvix "
                       "can bring back files that were deleted, overwritten, damaged or "
                       "encrypted by ransomware since the snapshot, even on an SSD. Choose the "
                       "folder the files were in."),
        options);
    m_status = new StatusKeeper(m_card);
    layout->addWidget(m_card);
    rebuild();
    spawn(refresh(true), QStringLiteral("earlier versions"));
}

EarlierVersionsCard::~EarlierVersionsCard() = default;

bool EarlierVersionsCard::polling() const {
    return m_poll->isActive();
}

QString EarlierVersionsCard::searchedDrive() const {
    if (m_search.drive && !m_search.drive->isEmpty())
        return *m_search.drive;
    return m_folder ? pathDrive(*m_folder) : QString();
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
    m_searchButton->setEnabled(!m_busy && !saving);
    const bool offerTurnOn = noSnapshots(view) && !m_turnedOn;
    m_turnOn->setVisible(offerTurnOn);
    m_turnOn->setEnabled(!searchedDrive().isEmpty());
    const qsizetype selected = m_model->selection().size();
    showOneOf(m_stopSave, {m_recover}, saving);
    m_recover->setVisible(!saving && selected > 0);
    if (selected > 0)
        m_recover->setIdleText(recoverLabel(selected, m_model->selectedBytes()));
    m_recover->setEnabled(!m_busy && !searching);
    m_open->setVisible(!saving && m_save.state == QLatin1String("done") && m_save.folder.has_value());

    const bool running = searching || saving;
    m_progress->setVisible(running);
    if (running)
        m_progress->setValue(saving ? m_save.progress : m_search.progress);
    const int items = int(m_model->rows().size());
    m_results->setVisible(!running && items > 0);
    m_chooseAll->setIdleText(chooseAllLabel(items, items > 0 && selected == items));
    m_focus.release({m_stop, m_searchButton, m_turnOn, m_stopSave, m_recover, m_open});
}

QCoro::Task<> EarlierVersionsCard::refresh(bool loadItems) {
    m_poll->stop();
    QPointer self(this);
    try {
        const QJsonObject search = co_await m_client->recoveryStatus(QStringLiteral("versions"));
        const QJsonObject save = co_await m_client->recoveryStatus(QStringLiteral("versions-restore"));
        if (!self)
            co_return;
        const bool searchWasRunning = m_search.running();
        const bool saveWasRunning = m_save.running();
        m_search = JobStatus::fromJson(search);
        m_save = JobStatus::fromJson(save);
        if (searchWasRunning || loadItems)
            m_itemsOwed = true;
        if (m_search.running() || m_search.state == QLatin1String("idle"))
            m_itemsOwed = false;
        if (m_itemsOwed && m_search.state == QLatin1String("done")) {
            co_await this->loadItems();
            if (!self)
                co_return;
        }
        m_itemsOwed = false;
        if (saveWasRunning && !m_save.running())
            restoreFinished(m_save);
        rebuild();
        if (m_search.running() || m_save.running())
            m_poll->start(kPollMs);
    } catch (const EngineException&) {
        if (!self)
            co_return;
        rebuild();
        m_poll->start(kRetryMs);
    }
    emit refreshed();
}

QCoro::Task<> EarlierVersionsCard::loadItems() {
    QPointer self(this);
    const QJsonObject answer = co_await m_client->earlierVersions();
    if (!self)
        co_return;
    VersionItems versions = VersionItems::fromJson(answer);
    m_folder = versions.folder;
    m_snapshots = versions.snapshots;
    const std::optional<QString> drive = m_search.drive;
    QList<ListRow> rows;
    rows.reserve(versions.items.size());
    for (const VersionItem& item : versions.items) {
        const Line tag = versionTag(item.status);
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
        VersionItem item;
        item.folder = row.folder.value_or(QString());
        item.snapshot = row.time.value_or(0);
        return versionSubtitle(item, drive);
    });
    m_list->fitRows();
}

QCoro::Task<> EarlierVersionsCard::searchFolder() {
    if (m_busy)
        co_return;
    QPointer self(this);
    QPointer<QWidget> context(window());
    const std::optional<QString> folder = co_await chooseFolder(this, QStringLiteral("Search this folder"),
                                                                m_folder.value_or(documentsFolder()));
    if (!self || !folder)
        co_return;
    m_busy = true;
    rebuild();
    try {
        const QJsonObject answer = co_await m_client->startEarlierVersions(*folder);
        if (!self)
            co_return;
        m_search = JobStatus::fromJson(answer);
        m_folder = *folder;
        m_snapshots = 0;
        m_model->setRows({}, {});
        m_list->fitRows();
        m_poll->start(kPollMs);
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
    if (!self)
        co_return;
    m_busy = false;
    rebuild();
    emit actionEnded();
}

QCoro::Task<> EarlierVersionsCard::recover() {
    if (m_busy || m_model->selection().isEmpty())
        co_return;
    QPointer self(this);
    QPointer<QWidget> context(window());
    const std::optional<QString> dest =
        co_await chooseFolder(this, QStringLiteral("Save here"), documentsFolder());
    if (!self || !dest)
        co_return;
    m_busy = true;
    rebuild();
    try {
        QList<qint64> ids = m_model->selection().values();
        std::sort(ids.begin(), ids.end());
        const QJsonObject answer = co_await m_client->restoreEarlierVersions(ids, *dest);
        if (!self)
            co_return;
        m_save = JobStatus::fromJson(answer);
        m_poll->start(kPollMs);
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
    if (!self)
        co_return;
    m_busy = false;
    rebuild();
    emit actionEnded();
}

void EarlierVersionsCard::restoreFinished(const JobStatus& save) {
    const ToastText toast = versionsSavedToast(save);
    showToast(this, toast.text, toast.kind, toast.title);
    if (save.state != QLatin1String("failed"))
        m_model->clearSelection();
}

QCoro::Task<> EarlierVersionsCard::turnOn() {
    const QString drive = searchedDrive();
    if (drive.isEmpty())
        co_return;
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
    if (self)
        emit actionEnded();
}

QCoro::Task<> EarlierVersionsCard::cancel(QString job) {
    QPointer<QWidget> context(window());
    try {
        co_await m_client->cancelRecovery(job);
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
}

} // namespace talvix
