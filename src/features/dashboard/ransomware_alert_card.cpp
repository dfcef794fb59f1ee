/*
 * Shows the shield's alerts with advice that depends on how many files can be restored, and offers
 * to scan, restore, clear the alert or stop a suspected program. The card's state is the parsed
 * alerts, the last count, the busy flag and the keys of opened entries; a change to it throws the
 * content away and builds it anew. Counting and the confirmed actions are coroutines that may
 * outlast the card, so they check a guarded pointer after waiting, before touching it. Stop, clear
 * and restore ask first and then share one routine for the busy state, toasts, refresh and
 * recount.
 */
#include "features/dashboard/ransomware_alert_card.h"

#include "core/async.h"
#include "core/crash_log.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/engine/json_read.h"
#include "core/platform/shell_links.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/drop_content.h"
#include "kit/flow_layout.h"
#include "kit/glass_panel.h"
#include "kit/icon_view.h"
#include "kit/modal_overlay.h"
#include "kit/plain_label.h"
#include "kit/rocket_progress.h"
#include "kit/rounded_box.h"
#include "kit/shadow.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace talvix {

namespace {

using dashboard::AlertSuspect;
using dashboard::ShieldAlert;

// Singular for exactly 1, so 0 gives "files".
QString filesWord(qint64 n) {
    return n == 1 ? QStringLiteral("file") : QStringLiteral("files");
}

} // namespace

ShieldAlertCard::ShieldAlertCard(EngineClient* client, QList<QJsonObject> alerts,
                                 std::function<void()> onScan, std::function<QCoro::Task<>()> onRefresh,
                                 QWidget* parent)
    : QWidget(parent), m_client(client), m_alerts(std::move(alerts)), m_onScan(std::move(onScan)),
      m_onRefresh(std::move(onRefresh)), m_layout(new QVBoxLayout(this)) {
    // The content is built from m_read, so it must be filled before the first rebuild(). The count
    // starts last; until it answers, the advice says the files are being checked.
    m_read = dashboard::shieldAlertsFrom(m_alerts);
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    startCount();
}

ShieldAlertCard::~ShieldAlertCard() = default;

// An equal list leaves the content alone, so a repeated status read doesn't rebuild the buttons
// under the pointer. A list of the same length with other contents is shown anew but keeps the
// last count.
void ShieldAlertCard::setAlerts(QList<QJsonObject> alerts) {
    if (alerts == m_alerts)
        return;
    // Compared before the move below replaces the old list.
    const bool recount = alerts.size() != m_alerts.size();
    m_alerts = std::move(alerts);
    m_read = dashboard::shieldAlertsFrom(m_alerts);
    rebuild();
    if (recount)
        startCount();
}

bool ShieldAlertCard::anySuspect() const {
    return std::any_of(m_read.begin(), m_read.end(),
                       [](const ShieldAlert& a) { return !a.suspects.isEmpty(); });
}

bool ShieldAlertCard::harmless() const {
    // Only a real count of 0 makes it harmless; a count that failed says nothing.
    return !anySuspect() && !m_countFailed && m_restorable == 0;
}

QString ShieldAlertCard::adviceText() const {
    // The order of these cases matters. No count yet comes first; a failed count has to come
    // before the tests for 0, because it is stored as 0 too.
    if (!m_restorable)
        return QStringLiteral("Checking your files…");
    if (m_countFailed)
        return QStringLiteral("Talvix couldn't check whether your files changed after the alert. ") +
               m_countError + QStringLiteral(" Run a scan; if your files open normally, clear the alert.");
    if (harmless())
        return QStringLiteral(
            "No program was writing files at the time and none of your files were damaged, so "
            "this was most likely harmless: a sync app such as OneDrive, or another "
            "antivirus, opening the decoy file. Run a scan to be sure, then clear the alert.");
    // Reached with a count of 0 when some alert names a suspect, since harmless() has taken the
    // case without one.
    if (*m_restorable < 1)
        return QStringLiteral(
            "A program was writing a lot of files at the time. Run a scan; if your files open "
            "normally, clear the alert.");
    return QString::number(*m_restorable) +
           QStringLiteral(" of your files changed after the alert. If they no longer open, restore them from "
                          "Talvix's safe copies. Then run a scan.");
}

// The same key marks an entry as opened in m_expanded, so it must stay the same for an alert from
// one status read to the next, or its details close.
QString ShieldAlertCard::alertKey(const QJsonObject& alert) {
    return ShieldAlert::fromJson(alert).key;
}

QString ShieldAlertCard::folderOf(const QJsonObject& alert) {
    return dashboard::alertFolder(ShieldAlert::fromJson(alert));
}

QString ShieldAlertCard::heading(const QJsonObject& alert) {
    return dashboard::alertHeading(ShieldAlert::fromJson(alert));
}

QString ShieldAlertCard::explanation(const QJsonObject& alert) {
    return dashboard::alertExplanation(ShieldAlert::fromJson(alert));
}

QString ShieldAlertCard::programLine(const QJsonObject& alert) {
    return dashboard::alertProgramLine(ShieldAlert::fromJson(alert));
}

QString ShieldAlertCard::stamp(const QString& text) {
    return dashboard::alertStamp(text);
}

QString ShieldAlertCard::rate(double bytesPerSec) {
    return dashboard::writeRate(bytesPerSec);
}

void ShieldAlertCard::startCount() {
    spawn(count(), QStringLiteral("shield alert"));
}

// Asks the engine how many files can be restored. Counts can overlap, so each takes a number
// before it waits. If count 2 answers before count 1, m_newestCount is 2 and the late answer of 1
// is dropped; if they answer in order, both are applied and the second stays.
QCoro::Task<> ShieldAlertCard::count() {
    QPointer self(this);
    const int seq = ++m_countsStarted;
    std::optional<qint64> restorable;
    QString error;
    try {
        const QJsonObject answer = co_await m_client->rollbackStatus();
        restorable = optInt(answer, QStringLiteral("restorable"), 0);
    } catch (const ModelError&) {
        error = kCouldNotUnderstand;
    } catch (const EngineException& e) {
        error = e.message();
    }
    // A count that finishes after the card left, or after a newer one, changes nothing.
    if (!self || seq < m_newestCount)
        co_return;
    m_newestCount = seq;
    m_countFailed = !restorable;
    m_countError = error;
    // A failed count also stores a number, so the advice stops saying that it is checking and no
    // restore button appears.
    m_restorable = restorable.value_or(0);
    rebuild();
    emit counted();
}

// Runs one confirmed action: busy on, engine call, toast, refresh, busy off, recount if asked,
// signal. `action` is taken by value because a coroutine lambda reads its captures from the
// closure, which must live in this frame until the call has finished.
QCoro::Task<> ShieldAlertCard::act(std::function<QCoro::Task<>()> action, QString done, bool recount) {
    QPointer self(this);
    setBusy(true);
    // Taken while the card surely exists, so the result can still be shown in the window after the
    // card has gone.
    QPointer<QWidget> context(window());
    bool succeeded = false;
    try {
        co_await action();
        if (context)
            showToast(context, done);
        // Set before the refresh, so a refresh that fails shows its error but doesn't cancel the
        // recount.
        succeeded = true;
        // The card may have gone while the engine worked (the page left, or a status read
        // that removed it); the refresh runs from a copy, as it can remove the card too.
        if (self && m_onRefresh) {
            const std::function<QCoro::Task<>()> refresh = m_onRefresh;
            co_await refresh();
        }
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    } catch (...) {
        CrashLog::recordCurrent(QStringLiteral("shield alert"));
        if (context)
            showToast(context, RocketProgressDialog::kFailedText, ToastKind::error);
    }
    if (!self)
        co_return;
    // Comes before the recount and the signal, so a listener to actionEnded() finds the buttons
    // enabled again.
    setBusy(false);
    if (succeeded && recount)
        startCount();
    emit actionEnded();
}

// The texts and actions are built in locals first: GCC 12 may destroy non-trivial temporaries
// of a co_await expression twice.
QCoro::Task<> ShieldAlertCard::stop(QString name) {
    // The name is a copy of its own: a rebuild while the question is open destroys the button
    // whose handler held it.
    QPointer self(this);
    const QString title = QStringLiteral("Stop ") + name + u'?';
    const QString message =
        QStringLiteral("Every window of it closes, and anything unsaved in it is lost. Do this "
                       "if you don't recognise it or your files are being damaged.");
    const QString yesText = QStringLiteral("Stop it");
    const bool yes = co_await confirm(this, title, message, yesText, true);
    // The card may have been removed while the question was open, so the pointer is tested before
    // anything of it is used.
    if (!self || !yes)
        co_return;
    // The action captures the client rather than the card, so it can finish after the card has
    // gone.
    EngineClient* client = m_client;
    std::function<QCoro::Task<>()> action = [client, name]() -> QCoro::Task<> {
        co_await client->closeApp(name);
    };
    const QString done = name + QStringLiteral(" was stopped.");
    // No recount of its own: closing a program leaves the last number of restorable files
    // standing.
    co_await act(std::move(action), done, false);
}

QCoro::Task<> ShieldAlertCard::dismiss() {
    QPointer self(this);
    const QString title = QStringLiteral("Nothing is wrong?");
    const QString message =
        QStringLiteral("Choose this if your files open normally and you recognise what was "
                       "running. Talvix clears the alert and keeps watching.");
    const QString yesText = QStringLiteral("Yes, clear the alert");
    const bool yes = co_await confirm(this, title, message, yesText);
    if (!self || !yes)
        co_return;
    // The engine call takes no key, so the answer counts for the alerts as a whole and not for a
    // single entry.
    EngineClient* client = m_client;
    std::function<QCoro::Task<>()> action = [client]() -> QCoro::Task<> { co_await client->dismissAlerts(); };
    const QString done = QStringLiteral("Alert cleared. The shield keeps watching.");
    co_await act(std::move(action), done, true);
}

QCoro::Task<> ShieldAlertCard::restore() {
    QPointer self(this);
    // Used for the title alone. The engine is given no number, so a count that arrives while the
    // question is open doesn't change what is asked of it.
    const qint64 n = m_restorable.value_or(0);
    const QString title = QStringLiteral("Restore %1 %2?").arg(n).arg(filesWord(n));
    const QString message =
        QStringLiteral("Each file goes back to its last safe copy from before the alert. The "
                       "current version is kept beside it as a .encrypted file, so nothing is "
                       "lost.");
    const QString yesText = QStringLiteral("Restore");
    const bool yes = co_await confirm(this, title, message, yesText);
    if (!self || !yes)
        co_return;
    EngineClient* client = m_client;
    std::function<QCoro::Task<>()> action = [client]() -> QCoro::Task<> {
        const QJsonObject answer = co_await client->restoreFiles();
        // Nothing restored is turned into an exception, so act() shows this text as an error
        // instead of the success toast and skips the refresh and the recount.
        if (optInt(answer, QStringLiteral("restored"), 0) == 0)
            throw EngineException(QStringLiteral("No damaged files needed restoring."));
    };
    const QString done = QStringLiteral("Your files are back.");
    co_await act(std::move(action), done, true);
}

// Buttons read m_busy when they are built, so the change reaches them through a rebuild; an
// unchanged value would rebuild for nothing.
void ShieldAlertCard::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    rebuild();
}

// Drops the whole content and builds it from the card's fields; whatever must survive, such as
// opened entries, has to live in those fields and not in the widgets. It can run from a click on a
// button inside the content being dropped, as with the details toggle, so a handler must not use
// its button afterwards.
void ShieldAlertCard::rebuild() {
    dropContent(m_layout, m_content);
    const ShieldColors& c = shield();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QLabel* what = plainLabel(QStringLiteral("WHAT HAPPENED"), 12, 800, c.danger);
    QFont wf = what->font();
    wf.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    what->setFont(wf);
    column->addWidget(what);
    column->addSpacing(10);
    // Walks backwards, so the last alert of the list stands on top.
    for (auto it = m_read.crbegin(); it != m_read.crend(); ++it)
        column->addWidget(alertEntry(*it));
    column->addSpacing(6);

    // Asked once for both colour and icon, so they agree. While the count runs this is false and
    // the box has its warning look.
    const bool calm = harmless();
    const QColor adviceColor = calm ? c.safe : c.warning;
    auto* advice = new RoundedBox(withAlpha(adviceColor, 0.10), 14);
    advice->setObjectName(QStringLiteral("advice"));
    auto* adviceRow = new QHBoxLayout(advice);
    adviceRow->setContentsMargins(14, 14, 14, 14);
    adviceRow->setSpacing(12);
    auto* adviceIcon =
        new IconView(calm ? QStringLiteral("info") : QStringLiteral("warning"), 20, adviceColor);
    adviceIcon->setObjectName(QStringLiteral("adviceIcon"));
    adviceRow->addWidget(adviceIcon, 0, Qt::AlignTop);
    QLabel* adviceLabel = plainLabel(adviceText(), 14, 400, AppTheme::instance().foreground(), true);
    adviceLabel->setObjectName(QStringLiteral("adviceText"));
    setLineHeight(adviceLabel, 1.45);
    adviceRow->addWidget(adviceLabel, 1);
    column->addWidget(advice);
    column->addSpacing(16);

    auto* buttons = new QWidget;
    auto* flow = new FlowLayout(buttons, 12, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    QPushButton* scan =
        cardButton(CardButtonLook::filled, QStringLiteral("Scan my PC"), QStringLiteral("radar"));
    scan->setEnabled(!m_busy);
    connect(scan, &QPushButton::clicked, this, [this] {
        // The callback may be empty, and calling an empty std::function throws.
        if (m_onScan)
            m_onScan();
    });
    flow->addWidget(scan);
    // No count yet reads as 0 here, and a failed one is stored as 0, so in both cases the restore
    // button is left out.
    const qint64 restorable = m_restorable.value_or(0);
    if (restorable >= 1) {
        QPushButton* restoreButton = cardButton(
            CardButtonLook::tonal, QStringLiteral("Restore %1 %2").arg(restorable).arg(filesWord(restorable)),
            QStringLiteral("restore"));
        restoreButton->setEnabled(!m_busy);
        // A click handler can't wait for a coroutine, so the task is started on its own; its
        // question and errors are handled inside it.
        connect(restoreButton, &QPushButton::clicked, this,
                [this] { spawn(restore(), QStringLiteral("shield alert")); });
        flow->addWidget(restoreButton);
    }
    QPushButton* clear = cardButton(CardButtonLook::outlined, QStringLiteral("Nothing is wrong, clear it"),
                                    QStringLiteral("check"));
    clear->setEnabled(!m_busy);
    connect(clear, &QPushButton::clicked, this, [this] { spawn(dismiss(), QStringLiteral("shield alert")); });
    flow->addWidget(clear);
    column->addWidget(buttons);

    // Remembered so that the next rebuild() can drop it.
    m_content = new GlassPanel(body, QMargins(26, 22, 26, 20));
    m_layout->addWidget(m_content);
}

QWidget* ShieldAlertCard::alertEntry(const ShieldAlert& alert) {
    const ShieldColors& c = shield();
    const QString& key = alert.key;
    // Opened entries are known by key, so they stay open through a rebuild, and two alerts with
    // the same key would open and close together.
    const bool open = m_expanded.contains(key);
    auto* entry = new QWidget;
    entry->setObjectName(QStringLiteral("alertEntry"));
    entry->setProperty("alertKey", key);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 12);
    row->setSpacing(12);
    row->addWidget(new IconView(QStringLiteral("shield"), 22, c.danger), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    QLabel* head = plainLabel(dashboard::alertHeading(alert), 15, 700, {}, true);
    head->setObjectName(QStringLiteral("heading"));
    column->addWidget(head);
    column->addSpacing(2);
    QLabel* explain = plainLabel(dashboard::alertExplanation(alert), 13, 400, c.muted, true);
    setLineHeight(explain, 1.45);
    column->addWidget(explain);
    column->addSpacing(4);
    // Stands out in the danger colour when the alert has something in `stopped`, and is muted
    // otherwise.
    QLabel* program = plainLabel(dashboard::alertProgramLine(alert), 13, 600,
                                 alert.stopped.isEmpty() ? c.muted : c.danger, true);
    program->setObjectName(QStringLiteral("programLine"));
    column->addWidget(program);
    // The detail rows are built just for an opened entry; a closed one has no hidden widgets.
    if (open)
        column->addWidget(detailRows(alert));
    QPushButton* toggle =
        cardButton(CardButtonLook::text, open ? QStringLiteral("Hide details") : QStringLiteral("Details"),
                   open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 18, {}, true);
    toggle->setObjectName(QStringLiteral("detailsToggle"));
    // The key is captured as a copy, because `alert` belongs to m_read, which setAlerts()
    // replaces.
    connect(toggle, &QPushButton::clicked, this, [this, key] {
        // remove() tells whether the key was there, so one call both closes an open entry and
        // detects a closed one, which is then inserted.
        if (!m_expanded.remove(key))
            m_expanded.insert(key);
        rebuild();
    });
    column->addWidget(toggle, 0, Qt::AlignLeft);
    row->addLayout(column, 1);
    return entry;
}

QWidget* ShieldAlertCard::detailRows(const ShieldAlert& alert) {
    const ShieldColors& c = shield();
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("details"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(0);
    // Adds one line with its label in a fixed 120 px column, so that the values line up under each
    // other whatever the label's length.
    const auto row = [&](const QString& labelText, QWidget* child) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 6, 0, 0);
        line->setSpacing(0);
        QLabel* l = plainLabel(labelText, 12.5, 400, c.muted);
        l->setFixedWidth(120);
        line->addWidget(l, 0, Qt::AlignTop);
        line->addWidget(child, 1, Qt::AlignTop);
        column->addLayout(line);
    };
    // For paths, which the user may want to copy; the other values are plain labels.
    const auto selectable = [](const QString& text, double px, const QColor& color = {}) {
        QLabel* l = plainLabel(text, px, 400, color, true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    // A copy, since the reveal button's handler runs long after this reference to the alert may
    // have ended.
    const QString path = alert.path;
    row(QStringLiteral("File"), selectable(path, 12.5));
    row(QStringLiteral("What changed"), plainLabel(alert.reason, 12.5, 400, {}, true));
    row(QStringLiteral("When"), plainLabel(dashboard::alertStamp(alert.at), 12.5, 400, {}, true));
    // Each suspect gets a "Program" row with its own stop button; an alert without suspects has no
    // such row.
    for (const AlertSuspect& suspect : alert.suspects) {
        const QString name = suspect.name;
        auto* child = new QWidget;
        auto* stack = new QVBoxLayout(child);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        stack->addWidget(plainLabel(name + QStringLiteral(" (process ") + suspect.pid +
                                        QStringLiteral("), writing ") +
                                        dashboard::writeRate(suspect.bytesPerSec) + QStringLiteral(" MB/s"),
                                    12.5, 600, {}, true));
        const QString& exe = suspect.exe;
        // Without a known path the line is left out rather than shown empty.
        if (!exe.isEmpty())
            stack->addWidget(selectable(exe, 12, c.muted));
        QPushButton* stopButton = cardButton(CardButtonLook::text, QStringLiteral("Stop ") + name,
                                             QStringLiteral("stop"), 16, {}, true);
        stopButton->setObjectName(QStringLiteral("stopSuspect"));
        // Follows the busy state like the main buttons, so a second action can't be started from
        // here while one runs.
        stopButton->setEnabled(!m_busy);
        connect(stopButton, &QPushButton::clicked, this,
                [this, name] { spawn(stop(name), QStringLiteral("shield alert")); });
        stack->addWidget(stopButton, 0, Qt::AlignLeft);
        row(QStringLiteral("Program"), child);
    }
    // Without a path there is nothing to reveal. The button stays enabled while the card is busy,
    // as it doesn't go through act().
    if (!path.isEmpty()) {
        column->addSpacing(4);
        QPushButton* reveal =
            cardButton(CardButtonLook::text, QStringLiteral("Show the decoy file in its folder"),
                       QStringLiteral("folder_open"), 16, {}, true);
        reveal->setObjectName(QStringLiteral("reveal"));
        connect(reveal, &QPushButton::clicked, this,
                [path] { spawn(revealFile(path), QStringLiteral("shield alert")); });
        column->addWidget(reveal, 0, Qt::AlignLeft);
    }
    return rows;
}

} // namespace talvix
