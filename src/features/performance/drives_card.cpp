/*
 * Shows the mounted drives and the volumes without a letter, and starts repair, optimise, mount
 * and rescan requests for them. load() reads both lists and rebuild() draws them; rows are made
 * anew only when their signature changes, while busy looks are refreshed on every rebuild. Row
 * buttons go through runAction(), which keeps its key in m_busy until the request and any delayed
 * reload are over. Overlapping loads are numbered, so an older answer can't replace a newer one.
 * Coroutines that may outlast the card hold it, and its window, through QPointer.
 */
#include "features/performance/drives_card.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "features/performance/performance_parts.h"
#include "kit/app_theme.h"
#include "kit/could_not_show.h"
#include "kit/engine_poll.h"
#include "kit/feature_card.h"
#include "kit/icon_view.h"
#include "kit/pill_progress.h"
#include "kit/spinner.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>

namespace talvix {

using namespace performance;

namespace {

// One hook shared by every card. The function-local static is built on first use, so it doesn't
// depend on the order in which statics are initialised.
std::function<QCoro::Task<>(int)>& waitHook() {
    static std::function<QCoro::Task<>(int)> hook;
    return hook;
}

QCoro::Task<> pause(int ms) {
    // An empty std::function tests false, and then the real timer is used.
    if (waitHook()) {
        co_await waitHook()(ms);
        co_return;
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

// A box on the panel colour for the rows of volumes without a letter.
class PanelBox : public QWidget {
public:
    // paintEvent() reads the panel colour afresh each time, so a theme change needs nothing but a
    // repaint.
    PanelBox() { connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, shield().panel);
    }
};

// What the rows show: they are made again only when it changes.
QString rowsSignature(const QList<DriveInfo>& drives, const QList<UnmountedVolume>& unmounted) {
    // Each field shown in a row belongs in here: a change left out of the signature would leave
    // the old row standing. Fields are joined with 0x1f and rows with 0x1e, so neighbouring values
    // can't run together: 1 and 23 differ from 12 and 3. A missing name becomes \x01, which keeps
    // it apart from an empty one.
    QStringList parts;
    for (const DriveInfo& d : drives)
        parts << QStringList{d.drive,
                             d.name.value_or(QStringLiteral("\x01")),
                             QString::number(d.usedPercent),
                             QString::number(d.free),
                             QString::number(d.total),
                             d.health,
                             d.media,
                             d.system ? QStringLiteral("s") : QString()}
                     .join(QChar(0x1f));
    for (const UnmountedVolume& v : unmounted)
        parts << QStringList{v.key(), v.name, QString::number(v.bytes),
                             v.raw ? QStringLiteral("r") : QString()}
                     .join(QChar(0x1f));
    return parts.join(QChar(0x1e));
}

} // namespace

void DrivesCard::setWaitForTests(std::function<QCoro::Task<>(int ms)> wait) {
    // Stays in force for later waits of every card until it is replaced; passing an empty function
    // brings the real timer back.
    waitHook() = std::move(wait);
}

DrivesCard::DrivesCard(EngineClient* client, QWidget* parent) : QWidget(parent), m_client(client) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_refresh = new QWidget;
    auto* refreshLayout = new QHBoxLayout(m_refresh);
    refreshLayout->setContentsMargins(0, 0, 0, 0);
    m_refreshButton = new CardButton(CardButtonLook::text, QString(), QStringLiteral("refresh"));
    m_refreshButton->setObjectName(QStringLiteral("drivesRefresh"));
    m_refreshButton->setToolTip(QStringLiteral("Check again, for a drive just plugged in"));
    connect(m_refreshButton, &QPushButton::clicked, this, [this] {
        spawn(
            [](QPointer<DrivesCard> card) -> QCoro::Task<> {
                if (card)
                    co_await card->load();
            }(this),
            QStringLiteral("drives"));
    });
    refreshLayout->addWidget(m_refreshButton);

    auto* optimizeAll = new CardButton(CardButtonLook::tonal, QStringLiteral("Optimise drives"),
                                       QStringLiteral("auto_fix_high"));
    connect(optimizeAll, &QPushButton::clicked, this,
            [this] { spawn(optimize(), QStringLiteral("drives")); });
    m_rescanButton = new CardButton(CardButtonLook::text, QStringLiteral("Look for ejected drives"),
                                    QStringLiteral("cable"));
    connect(m_rescanButton, &QPushButton::clicked, this,
            [this] { spawn(rescan(), QStringLiteral("drives")); });

    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_reading = new LinearProgress(3);
    bodyLayout->addWidget(m_reading);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(14);
    m_rows->hide();
    bodyLayout->addWidget(m_rows);

    FeatureCardOptions options;
    options.trailing = m_refresh;
    options.body = body;
    options.actions = {optimizeAll, m_rescanButton};
    // The same call rebuild() makes while no drives are known, so the first text and the later
    // ones come from one place.
    const ColoredText status = drivesStatus(std::nullopt, {});
    options.status = status.text;
    options.statusColor = shield().*status.color;
    m_card = new FeatureCard(
        QStringLiteral("storage"), QStringLiteral("Drives"),
        QStringLiteral("How full each drive is, and whether Windows thinks its file system is "
                       "healthy. Optimising runs Windows' own tool: TRIM keeps SSDs fast, and "
                       "hard drives are defragmented."),
        options);
    layout->addWidget(m_card);
    const auto read = [this] {
        spawn(
            [](QPointer<DrivesCard> card) -> QCoro::Task<> {
                if (card)
                    co_await card->load();
            }(this),
            QStringLiteral("drives"));
    };
    // Must exist before read() runs: load() starts at once and reports its outcome to m_readAgain.
    // The card and its rows must be in place too, since load() begins with rebuild().
    m_readAgain = new ReadAgain(*m_client, read, this);
    read();
}

DrivesCard::~DrivesCard() = default;

// Returns true when both requests were answered, even if the answer was too old to apply or led to
// the notice. False means an engine error, with both lists left as they were.
QCoro::Task<bool> DrivesCard::load() {
    const int seq = ++m_loadsStarted;
    m_loading = true;
    rebuild();
    bool read = false;
    try {
        // Both answers are held in locals until the second one is in, so a failure between them
        // can't pair new drives with old volumes.
        const QJsonArray drives = co_await alive(this, m_client->drives());
        const QJsonArray unmounted = co_await alive(this, m_client->unmountedDrives());
        read = true;
        // If load 2 is answered before load 1, m_newestApplied is 2 and the answer to load 1 is
        // left unused, though it still counts as a successful read.
        if (seq >= m_newestApplied) {
            m_newestApplied = seq;
            try {
                m_drives = drivesFrom(drives);
                m_unmounted = volumesFrom(unmounted);
            } catch (const ModelError&) {
                showNotice();
                co_return true;
            }
        }
    } catch (const EngineException&) {
        // Silent: the lists shown before stay.
    }
    // Only the newest load ends the busy look; an older one ending first leaves the refresh button
    // busy.
    if (seq == m_loadsStarted)
        m_loading = false;
    if (read)
        m_readAgain->succeeded();
    else
        m_readAgain->failed();
    rebuild();
    if (read)
        emit loaded();
    co_return read;
}

void DrivesCard::showNotice() {
    if (!m_card)
        return;
    // Taken out of the layout and hidden at once, because deleteLater() removes the card only when
    // the event loop gets to it. The null m_card then keeps rebuild() away from the card and its
    // widgets. The thrown ModelError is what makes buildOrNotice() supply the notice.
    layout()->removeWidget(m_card);
    m_card->hide();
    m_card->deleteLater();
    m_card = nullptr;
    layout()->addWidget(
        buildOrNotice([]() -> QWidget* { throw ModelError("a drive answer without its keys"); }));
}

void DrivesCard::rebuild() {
    if (!m_card)
        return;
    const ShieldColors& c = shield();
    const ColoredText status = drivesStatus(m_drives, m_unmounted);
    m_card->setStatus(status.text);
    m_card->setStatusColor(c.*status.color);
    const auto tile = drivesTile(m_drives);
    // Two steps in one expression: *tile yields a pointer to a member of ShieldColors, and c.*
    // reads that colour from the current theme.
    m_card->setAccent(tile ? std::optional(c.**tile) : std::nullopt);
    // Busy in place, not swapped for a spinner: a hidden button would hand its focus on.
    m_refreshButton->setBusy(m_loading);
    m_rescanButton->setBusy(m_rescanning, QStringLiteral("Rescanning…"));
    m_reading->setVisible(!m_drives);
    m_rows->setVisible(m_drives.has_value());
    if (!m_drives)
        return;
    // The rows stay while what they show stays: an action only turns its button busy, so the
    // focus and the page's place are kept.
    const QString shown = rowsSignature(*m_drives, m_unmounted);
    if (shown != m_shownRows) {
        m_shownRows = shown;
        // The entries point at buttons inside the old rows, so they are dropped together with
        // them; making the new rows fills the list again through actionButton().
        m_actionButtons.clear();
        clearRows(m_rowsLayout);
        for (const DriveInfo& d : *m_drives)
            m_rowsLayout->addWidget(drive(d));
        for (const UnmountedVolume& v : m_unmounted)
            m_rowsLayout->addWidget(unmountedRow(v));
    }
    // Runs after the rows are made, so a button created anew in the middle of an action gets its
    // busy look back from the key in m_busy.
    for (const ActionButton& a : m_actionButtons)
        if (a.button)
            a.button->setBusy(m_busy.contains(a.key), a.busyText);
}

CardButton* DrivesCard::actionButton(CardButtonLook look, const QString& text, const QString& icon,
                                     const QString& key, const QString& busyText,
                                     std::function<QCoro::Task<QJsonValue>()> call, const QString& done,
                                     int reloadMs) {
    auto* button = new CardButton(look, text, icon);
    // Registered so that rebuild() can find the button by its key. Two actions that may run side
    // by side need different keys, or both buttons would turn busy together.
    m_actionButtons.append({button, key, busyText});
    // Captured by value, since the arguments are references that may be gone by the time of the
    // click.
    connect(button, &QPushButton::clicked, this, [this, key, call, done, reloadMs] {
        spawn(runAction(key, call, done, reloadMs), QStringLiteral("drives"));
    });
    return button;
}

// Takes its arguments by value: the reload in here can remake the rows, which removes the clicked
// button along with the lambda that held them.
QCoro::Task<> DrivesCard::runAction(QString key, std::function<QCoro::Task<QJsonValue>()> call, QString done,
                                    int reloadMs) {
    QPointer self(this);
    QPointer<QWidget> context(window());
    // The key stays in the set through the request, the wait and the reload, so the button isn't
    // idle before the fresh lists are in.
    m_busy.insert(key);
    rebuild();
    try {
        QCoro::Task<QJsonValue> request = call();
        co_await std::move(request);
        if (context)
            showToast(context, done);
        // The toast above goes out also once the card is gone; the reload only while it lives.
        if (reloadMs > 0 && self) {
            // Success here means only that the request went through; Windows may still be asking
            // for permission. The lists are therefore read again after a delay, and a reloadMs of
            // 0 skips that.
            co_await alive(this, pause(reloadMs));
            co_await alive(this, load());
        }
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
    // The card may have gone during an await, so no member is touched before this test.
    if (!self)
        co_return;
    m_busy.remove(key);
    rebuild();
    emit actionEnded();
}

QWidget* DrivesCard::drive(const DriveInfo& d) {
    const ShieldColors& c = shield();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("driveRow"));
    row->setProperty("drive", d.drive);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconView(d.system ? QStringLiteral("laptop_windows") : QStringLiteral("storage"),
                                   20, &ShieldColors::brand));
    QLabel* name = textLabel(d.shownName(), 14, 700);
    name->setObjectName(QStringLiteral("driveName"));
    header->addWidget(name);
    if (!d.media.isEmpty())
        header->addWidget(textLabel(d.media, 11.5, 500, &ShieldColors::muted));
    // The icon and the text appear together or not at all, depending on whether healthBadge() has
    // something to say about this state.
    if (const auto badge = healthBadge(d.health)) {
        header->addWidget(new IconView(QStringLiteral("error"), 16, &ShieldColors::danger));
        QLabel* b = textLabel(*badge, 11.5, 700, &ShieldColors::danger);
        b->setObjectName(QStringLiteral("healthBadge"));
        header->addWidget(b);
    }
    header->addStretch(1);
    QLabel* space = textLabel(driveSpace(d), 12, 500, &ShieldColors::muted);
    space->setObjectName(QStringLiteral("driveSpace"));
    header->addWidget(space);
    column->addLayout(header);

    auto* bar = new PillProgress(8);
    bar->setObjectName(QStringLiteral("usage"));
    bar->setTrack(c.divider);
    bar->setColor(c.*usageColor(d.usedPercent));
    bar->setGrowMs(900);
    bar->setValue(fillOf(d.usedPercent, 100));
    column->addWidget(bar);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    if (needsRepair(d)) {
        // The key is the bare drive, while the optimise button below adds #opt. For a drive C: the
        // keys are C: and C:#opt, so repairing leaves the optimise button idle.
        buttons->addWidget(actionButton(
            CardButtonLook::outlined, QStringLiteral("Repair ") + d.drive, QStringLiteral("healing"), d.drive,
            QStringLiteral("Repairing…"),
            [client = m_client, letter = d.drive] { return client->repairDrive(letter); },
            QStringLiteral("Windows is asking for your permission to repair ") + d.drive +
                QStringLiteral(". The drive stays usable while it checks; this can take a few minutes on a "
                               "large one."),
            kRepairReloadMs));
    }
    buttons->addWidget(actionButton(
        CardButtonLook::outlined, QStringLiteral("Optimise ") + d.drive, QStringLiteral("auto_fix_high"),
        d.drive + QStringLiteral("#opt"), QStringLiteral("Optimising…"),
        [client = m_client, letter = d.drive] { return client->optimizeDrives(letter); },
        QStringLiteral("Windows is optimising ") + d.drive +
            QStringLiteral(" in the background. You can keep using your PC."),
        0));
    column->addLayout(buttons);
    return row;
}

QWidget* DrivesCard::unmountedRow(const UnmountedVolume& v) {
    auto* row = new PanelBox;
    row->setObjectName(QStringLiteral("volumeRow"));
    // The same key identifies the volume in the row signature, on its widget and in m_busy.
    row->setProperty("volume", v.key());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);
    layout->addWidget(new IconView(v.raw ? QStringLiteral("sd_card_alert") : QStringLiteral("usb"), 22,
                                   v.raw ? &ShieldColors::warning : &ShieldColors::muted),
                      0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(volumeTitle(v), 13.5, 700));
    texts->addWidget(
        textLabel(volumeLine(v), 12, 400, v.raw ? &ShieldColors::warning : &ShieldColors::muted, true));
    layout->addLayout(texts, 1);
    CardButton* mountButton = actionButton(
        CardButtonLook::tonal, QStringLiteral("Mount"), QStringLiteral("power_settings_new"), v.key(),
        QStringLiteral("Mounting…"),
        [client = m_client, v] { return client->mountVolume(v.diskNumber, v.partitionNumber); },
        QStringLiteral("Windows is asking for your permission to mount this drive."), kMountReloadMs);
    layout->addWidget(mountButton, 0, Qt::AlignVCenter);
    return row;
}

QCoro::Task<> DrivesCard::optimize() {
    // A second press while the request is on its way is the same intent.
    if (m_optimizing)
        co_return;
    QPointer self(this);
    QPointer<QWidget> context(window());
    m_optimizing = true;
    try {
        // No letter is passed, in contrast to the button in each row, so the request isn't tied to
        // one drive.
        co_await m_client->optimizeDrives(std::nullopt);
        if (context)
            showToast(
                context,
                QStringLiteral(
                    "Windows is optimising your drives in the background. You can keep using your PC."));
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
    // Reached after success and after an engine error alike, so a failed request doesn't block the
    // next press. The flag is a member, hence the test that the card still lives.
    if (self)
        m_optimizing = false;
}

QCoro::Task<> DrivesCard::rescan() {
    QPointer self(this);
    QPointer<QWidget> context(window());
    m_rescanning = true;
    rebuild();
    try {
        co_await alive(this, m_client->rescanDevices());
        if (context)
            showToast(context,
                      QStringLiteral("Windows is asking for your permission to rescan for devices. A drive "
                                     "that was \"safely removed\" but never unplugged should reappear below "
                                     "in a few seconds."));
        // A copy, because the load() below replaces m_unmounted. It is taken before the wait, so a
        // volume that turns up meanwhile counts as new: with A before and A and B afterwards, the
        // two lists differ by B.
        const QList<UnmountedVolume> before = m_unmounted;
        co_await alive(this, pause(kRescanReloadMs));
        // Only a reload that read the lists may say what turned up.
        if (co_await alive(this, load()) && context)
            showToast(context, rescanResult(newVolumes(before, m_unmounted)));
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
    if (!self)
        co_return;
    // Reset after an engine error too, or the button would keep its rescanning text.
    m_rescanning = false;
    rebuild();
    emit actionEnded();
}

} // namespace talvix
