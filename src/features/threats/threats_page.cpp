/*
 * Runs the threats page: it loads the lists from the engine, holds the selection and the expanded
 * rows, and carries out the user's decisions. Presses in the header, the rows and the sections
 * start coroutines through run, most of which ask for confirmation where needed, call the engine,
 * show a toast and then load again, so the screen follows the engine's answer and not a local
 * guess. The model reads the selection, the expanded set and the busy flag through pointers to
 * this page's members, so a change to them must be followed by a refresh or relayout. The page may
 * be destroyed during an await, so each coroutine checks its QPointer before it touches members
 * again.
 */
#include "features/threats/threats_page.h"

#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "features/threats/threat_list.h"
#include "features/threats/threat_texts.h"
#include "features/threats/threats_header.h"
#include "kit/app_theme.h"
#include "kit/modal_overlay.h"
#include "kit/spinner.h"
#include "kit/toast.h"

#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStackedLayout>
#include <algorithm>

namespace talvix {

namespace {

// The id is the key for the selection and the expanded set, and it is what the engine is given to
// act on. A missing id reads as an empty string.
QString idOf(const QJsonObject& threat) {
    return threat.value(QStringLiteral("id")).toString();
}

// Credential-guard catches, then attack-blocker alerts, newest first by their time texts.
QList<BlockedEntry> blockedFrom(const QJsonObject& guards) {
    QList<BlockedEntry> entries;
    const QJsonArray catches = guards.value(QStringLiteral("credential_guard"))
                                   .toObject()
                                   .value(QStringLiteral("catches"))
                                   .toArray();
    for (const QJsonValue& v : catches) {
        if (v.isObject())
            entries.append({QStringLiteral("credential"), v.toObject()});
    }
    const QJsonArray alerts =
        guards.value(QStringLiteral("attack_blocker")).toObject().value(QStringLiteral("alerts")).toArray();
    for (const QJsonValue& v : alerts) {
        if (v.isObject())
            entries.append({QStringLiteral("attack"), v.toObject()});
    }
    // The times are compared as text, which gives the right order only while they share one format
    // that sorts like time: "2024-05-02" comes before "2024-05-01". An entry without a time sorts
    // last. The sort is stable, so at equal times credential catches stay ahead of attack alerts.
    std::stable_sort(entries.begin(), entries.end(), [](const BlockedEntry& a, const BlockedEntry& b) {
        return a.second.value(QStringLiteral("at")).toString() >
               b.second.value(QStringLiteral("at")).toString();
    });
    return entries;
}

struct Question {
    QString title;
    QString message;
    QString button;
    bool danger = false;
};

// Builds the confirmation for a batch. One threat is called by its file name, several by their
// number, such as "3 threats". The list must not be empty, which apply checks first, and
// quarantine never gets here because apply does not ask about it. That leaves "ignore" for the
// last branch.
Question questionFor(const QString& action, const QList<QJsonObject>& threats) {
    const bool one = threats.size() == 1;
    const QString target =
        one ? ThreatTexts::fileName(threats.first().value(QStringLiteral("path")).toString())
            : QStringLiteral("%1 threats").arg(threats.size());
    Question q;
    if (action == QLatin1String("delete")) {
        q.title = QStringLiteral("Delete ") + target + QStringLiteral("?");
        q.message = QStringLiteral("Deleted for good. Quarantine is safer if you might need it again.");
        q.button = QStringLiteral("Delete");
        q.danger = true;
    } else if (action == QLatin1String("allow")) {
        q.title = QStringLiteral("Trust ") + target + QStringLiteral("?");
        q.message = QStringLiteral("Talvix stops warning about ") +
                    (one ? QStringLiteral("this exact file") : QStringLiteral("these exact files")) +
                    QStringLiteral(". Only do this if you know where it came from.");
        q.button = QStringLiteral("Trust");
    } else {
        q.title = QStringLiteral("Ignore ") + target + QStringLiteral("?");
        q.message = QStringLiteral("Hidden from this list for now. If a later scan finds ") +
                    (one ? QStringLiteral("it") : QStringLiteral("them")) +
                    QStringLiteral(" again, Talvix will ask again.");
        q.button = QStringLiteral("Ignore");
    }
    return q;
}

// Any kind other than "folder" is treated as an exclusion by threat name. The menu offers that
// choice only for a threat that has a name.
Question exclusionQuestion(const QJsonObject& threat, const QString& kind) {
    Question q;
    q.button = QStringLiteral("Exclude");
    if (kind == QLatin1String("folder")) {
        q.title = QStringLiteral("Exclude this folder?");
        q.message = QStringLiteral("Talvix won't scan or warn about anything in ") +
                    ThreatTexts::folderOf(threat.value(QStringLiteral("path")).toString()) +
                    QStringLiteral(". Only do this for a folder you trust.");
    } else {
        const QString name = ThreatTexts::name(threat).value_or(QString());
        q.title = QStringLiteral("Never report \"") + name + QStringLiteral("\"?");
        q.message = QStringLiteral("Talvix stops reporting anything detected as \"") + name +
                    QStringLiteral("\", on every file. You can undo this in Settings.");
    }
    return q;
}

} // namespace

ThreatsPage::ThreatsPage(StatusController& status, QWidget* parent) : QWidget(parent), m_status(status) {
    m_stack = new QStackedLayout(this);
    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    m_spinner = new Spinner(36, 3.5);
    waitingLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_errorLabel = new QLabel;
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(40, 0, 40, 0);

    m_model = new ThreatListModel(this);
    // The model gets addresses, not copies. It sees later changes to these members without being
    // handed them again, but it has to be told to refresh.
    m_model->setView(&m_selected, &m_expanded, &m_busy);
    m_list = new ThreatListView(m_model);
    ThreatsHeader::Actions headerActions;
    headerActions.onCheck = [this] { toggleAll(); };
    // targets() is called at the moment of the press, so the batch covers what is ticked then.
    headerActions.onFix = [this] { run(apply(targets(), QStringLiteral("quarantine"))); };
    headerActions.onIgnore = [this] { run(apply(targets(), QStringLiteral("ignore"))); };
    headerActions.onCheckAgain = [this] { run(checkAgain()); };
    m_header = new ThreatsHeader(std::move(headerActions));
    ThreatSections::Actions sectionActions;
    sectionActions.onUntrust = [this](const QString& sha, const QString& name) { run(untrust(sha, name)); };
    sectionActions.onClearBlocked = [this] { run(clearBlocked()); };
    sectionActions.onClearHistory = [this] { run(clearHistory()); };
    m_sections = new ThreatSections(std::move(sectionActions));
    m_list->rowDelegate()->setEdgeWidgets(m_header, m_sections);
    // The header and the sections sit inside the list as its first and last rows, so they scroll
    // along with the threats. setIndexWidget passes their ownership to the view.
    m_list->setIndexWidget(m_model->index(0), m_header);
    m_list->setIndexWidget(m_model->index(m_model->footerRow()), m_sections);
    connect(m_list, &ThreatListView::controlPressed, this, &ThreatsPage::rowPressed);

    // rebuild picks the first two by number, 0 for waiting and 1 for the error, so their order
    // here matters.
    m_stack->addWidget(waiting);
    m_stack->addWidget(m_errorLabel);
    m_stack->addWidget(m_list);
    const auto recolour = [this] {
        QPalette p = m_errorLabel->palette();
        p.setColor(QPalette::WindowText, shield().muted);
        m_errorLabel->setPalette(p);
    };
    recolour();
    connect(&AppTheme::instance(), &AppTheme::changed, this, recolour);
    // Neither a list nor an error exists yet, so this shows the spinner until the first load ends.
    rebuild();
    run(load());
}

ThreatsPage::~ThreatsPage() = default;

EngineClient& ThreatsPage::engine() const {
    return m_status.client();
}

// Starts a page task and counts it in m_running until it ends. Page coroutines are started here,
// or awaited by one that was.
void ThreatsPage::run(QCoro::Task<> task) {
    ++m_running;
    // The count drops when the task ends, however it ends.
    struct Done {
        explicit Done(QPointer<ThreatsPage> page) : self(std::move(page)) {}
        // Runs when the coroutine's frame is torn down, so an exception lowers the count too. The
        // page may be gone by then, hence the check.
        ~Done() {
            if (self)
                --self->m_running;
        }
        QPointer<ThreatsPage> self;
    };
    // The lambda captures nothing on purpose: its own object dies when run returns, while the
    // coroutine may still be suspended. Parameters are kept in the coroutine's frame and outlive
    // it.
    const auto counted = [](QPointer<ThreatsPage> self, QCoro::Task<> work) -> QCoro::Task<> {
        Done done(std::move(self));
        co_await std::move(work);
    };
    spawn(counted(QPointer<ThreatsPage>(this), std::move(task)), QStringLiteral("threats"));
}

// The threats a header button acts on, in list order: the ticked ones, or every open one when none
// is ticked. With 5 open and 2 ticked it returns 2; with none ticked, 5. An id that is no longer
// open is passed over.
QList<QJsonObject> ThreatsPage::targets() const {
    const QList<QJsonObject> open = m_threats.value_or(QList<QJsonObject>());
    QList<QJsonObject> chosen;
    for (const QJsonObject& t : open) {
        if (m_selected.contains(idOf(t)))
            chosen.append(t);
    }
    return chosen.isEmpty() ? open : chosen;
}

// Counts by walking the open threats rather than taking the size of m_selected, so an id without
// an open threat cannot raise the figure above the number open.
int ThreatsPage::chosenCount() const {
    int n = 0;
    for (const QJsonObject& t : m_threats.value_or(QList<QJsonObject>()))
        n += m_selected.contains(idOf(t)) ? 1 : 0;
    return n;
}

void ThreatsPage::toggleAll() {
    const int open = int(m_threats ? m_threats->size() : 0);
    // Only a full selection is cleared. A partial one is completed first, so with 2 of 5 ticked
    // the first press gives 5 and the second gives 0.
    if (open > 0 && chosenCount() == open) {
        m_selected.clear();
    } else {
        for (const QJsonObject& t : m_threats.value_or(QList<QJsonObject>()))
            m_selected.insert(idOf(t));
    }
    rebuildHeader();
    m_model->refresh();
}

void ThreatsPage::rowPressed(int threat, RowControl control, QPoint at) {
    // Rejects an index outside the model's current threats before it is used to read one.
    if (threat < 0 || threat >= m_model->threatCount())
        return;
    // Taken as copies, because the tasks started below go on after this call and the model's rows
    // may be replaced meanwhile.
    const QJsonObject json = m_model->threat(threat).json;
    const QString id = m_model->threat(threat).id;
    QList<QJsonObject> one;
    one.append(json);
    switch (control) {
    case RowControl::check:
        // remove reports whether the id was there, so one call both tests and unticks. The details
        // case below toggles the same way.
        if (!m_selected.remove(id))
            m_selected.insert(id);
        rebuildHeader();
        m_model->refresh();
        break;
    case RowControl::details:
        if (!m_expanded.remove(id))
            m_expanded.insert(id);
        // Opening or closing the details changes the row's height, so a repaint would not be
        // enough here.
        m_list->relayout();
        break;
    case RowControl::fix:
        run(apply(one, QStringLiteral("quarantine")));
        break;
    case RowControl::ignore:
        run(apply(one, QStringLiteral("ignore")));
        break;
    case RowControl::remove:
        run(apply(one, QStringLiteral("delete")));
        break;
    case RowControl::safe:
        showSafeMenu(json, at);
        break;
    case RowControl::none:
        break;
    }
}

// Offers the lasting ways to stop a warning. Each entry leads to a confirmation in apply or
// exclude before the engine is called.
void ThreatsPage::showSafeMenu(const QJsonObject& threat, QPoint at) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("threatSafeMenu"));
    // popup returns at once, so the menu has to outlive this method and deletes itself on closing.
    // The entries capture the threat by value for the same reason.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QList<QJsonObject> one;
    one.append(threat);
    menu->addAction(QStringLiteral("Trust this exact file"), this,
                    [this, one] { run(apply(one, QStringLiteral("allow"))); });
    menu->addAction(QStringLiteral("Exclude its folder"), this,
                    [this, threat] { run(exclude(threat, QStringLiteral("folder"))); });
    if (const auto name = ThreatTexts::name(threat)) {
        menu->addAction(QStringLiteral("Never report \"") + *name + QStringLiteral("\""), this,
                        [this, threat] { run(exclude(threat, QStringLiteral("threat"))); });
    }
    menu->popup(at);
}

// Both halves of the page need the news: the header and sections are handed the flag in
// rebuildHeader, while the rows read it through the model's pointer and only need a refresh.
void ThreatsPage::setBusy(bool busy) {
    m_busy = busy;
    rebuildHeader();
    m_model->refresh();
}

// Sends the current state to the header and the sections. It must follow every change to the
// selection, the lists or the flags, as neither widget reads them itself.
void ThreatsPage::rebuildHeader() {
    ThreatsHeader::Frame frame;
    frame.open = int(m_threats ? m_threats->size() : 0);
    frame.chosen = chosenCount();
    frame.busy = m_busy;
    frame.checking = m_checking;
    frame.history = int(m_history.size());
    frame.trusted = int(m_trusted.size());
    m_header->setFrame(frame);
    m_sections->set(m_trusted, m_blocked, m_history, m_busy);
    // The header and footer rows follow their widgets' new heights.
    m_list->relayout();
}

void ThreatsPage::rebuild() {
    // Until a load has succeeded there is no list, and the page shows the spinner or the error.
    // Afterwards m_threats stays set, so a later failed load leaves the last good list on screen.
    if (!m_threats) {
        m_errorLabel->setText(m_error.value_or(QString()));
        m_stack->setCurrentIndex(m_error ? 1 : 0);
        return;
    }
    rebuildHeader();
    m_stack->setCurrentWidget(m_list);
    m_list->relayout();
}

QCoro::Task<> ThreatsPage::load() {
    QPointer self(this);
    // Loads can overlap, since each action ends with one. The number tells them apart when their
    // answers arrive out of order.
    const quint64 seq = ++m_loadsStarted;
    EngineClient& client = engine();
    // All three requests are created before the first is awaited, so they can run side by side.
    auto threatsRead = client.threats();
    auto historyRead = client.threatHistory();
    auto trustedRead = client.trustedFiles();
    std::optional<QString> failure;
    QList<QJsonObject> threats;
    QList<QJsonObject> history;
    QList<QJsonObject> trusted;
    try {
        threats = co_await std::move(threatsRead);
    } catch (const EngineException& e) {
        failure = e.message();
    }
    try {
        history = co_await std::move(historyRead);
    } catch (const EngineException& e) {
        // The first error is the one kept. The remaining reads are still awaited after a failure,
        // and their results are dropped.
        failure = failure.value_or(e.message());
    }
    try {
        trusted = co_await std::move(trustedRead);
    } catch (const EngineException& e) {
        failure = failure.value_or(e.message());
    }
    // Up to here only locals were written, so one check after the three reads is enough.
    if (!self)
        co_return;
    // The behaviour-protection record is read last; without it the rest still shows.
    std::optional<QJsonObject> guards;
    // After a failure nothing from this load will be shown, so the extra read is skipped.
    if (!failure) {
        try {
            guards = co_await client.guards();
        } catch (const EngineException&) {
        }
        if (!self)
            co_return;
    }
    // A newer load has already been applied, so this answer is stale. If load 2 finishes first it
    // sets m_loadApplied to 2, and load 1 then stops here, whether it succeeded or failed.
    if (seq < m_loadApplied)
        co_return;
    if (failure) {
        m_error = failure;
        rebuild();
        co_return;
    }
    m_loadApplied = seq;
    m_threats = std::move(threats);
    m_history = std::move(history);
    m_trusted = std::move(trusted);
    // Without an answer the previous record stays as it was.
    if (guards)
        m_blocked = blockedFrom(*guards);
    QSet<QString> open;
    for (const QJsonObject& t : *m_threats)
        open.insert(idOf(t));
    // Forget ids that are no longer open: with a and b ticked and b and c open, only b stays
    // ticked. This comes before the model and header are updated, so that both draw the reduced
    // sets.
    m_selected.intersect(open);
    m_expanded.intersect(open);
    m_error.reset();
    m_model->setThreats(*m_threats);
    rebuild();
}

// Carries out one decision on a batch: confirm, send the threats one by one, report, then reload.
// The parameters are taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<> ThreatsPage::apply(QList<QJsonObject> threats, QString action) {
    if (threats.isEmpty())
        co_return;
    QPointer self(this);
    // Quarantine can be undone from its own page, so it goes ahead without a question.
    if (action != QLatin1String("quarantine")) {
        const Question q = questionFor(action, threats);
        // Awaited by name: GCC 12 destroys some temporaries of an awaited expression twice.
        auto asking = confirm(this, q.title, q.message, q.button, q.danger);
        const bool yes = co_await std::move(asking);
        if (!self || !yes)
            co_return;
    }
    // Set only after the answer, so a cancelled question leaves the page as it was.
    setBusy(true);
    EngineClient& client = engine();
    int done = 0;
    std::optional<QString> failure;
    for (const QJsonObject& threat : threats) {
        try {
            auto sending = client.handleThreat(idOf(threat), action);
            co_await std::move(sending);
            ++done;
        } catch (const EngineException& e) {
            // One failure does not stop the batch. If the second of 3 fails, the success toast
            // counts 2 and an error toast follows; with several failures the last message is
            // shown.
            failure = e.message();
        }
        if (!self)
            co_return;
    }
    if (done > 0)
        showToast(this, ThreatTexts::decisionMessage(action, done), ToastKind::success,
                  ThreatTexts::decisionTitle(action));
    if (failure)
        showToast(this, *failure, ToastKind::error);
    // The whole selection is dropped, also after a decision made on a single row.
    m_selected.clear();
    setBusy(false);
    co_await load();
    if (!self)
        co_return;
    // The shared status is refreshed as well, as the decision may have changed what it reports.
    co_await m_status.refresh();
}

QCoro::Task<> ThreatsPage::checkAgain() {
    QPointer self(this);
    m_checking = true;
    rebuildHeader();
    // A QSet has no fixed order, so the ids are sorted to send the same selection the same way
    // each time. With nothing ticked the list is empty.
    QStringList ids(m_selected.begin(), m_selected.end());
    ids.sort();
    std::optional<QString> message;
    std::optional<QString> failure;
    try {
        auto checking = engine().recheckThreats(ids);
        const QJsonObject answer = co_await std::move(checking);
        // JSON numbers are read as doubles. A missing or non-numeric count becomes 0.
        const qint64 resolved = qint64(answer.value(QStringLiteral("resolved")).toDouble(0));
        const qint64 still = qint64(answer.value(QStringLiteral("still_threats")).toDouble(0));
        message = ThreatTexts::checkAgainMessage(resolved, still);
    } catch (const EngineException& e) {
        failure = e.message();
    }
    if (!self)
        co_return;
    // Exactly one of message and failure is set by now, which is why the else branch can read
    // failure directly.
    if (message) {
        showToast(this, *message, ToastKind::info, QStringLiteral("Checked"));
        co_await load();
        if (!self)
            co_return;
        co_await m_status.refresh();
        if (!self)
            co_return;
    } else {
        showToast(this, *failure, ToastKind::error);
    }
    // Cleared only after the reload and the status refresh, so the spinner stays until the new
    // list is in place.
    m_checking = false;
    rebuildHeader();
}

QCoro::Task<> ThreatsPage::exclude(QJsonObject threat, QString kind) {
    QPointer self(this);
    const Question q = exclusionQuestion(threat, kind);
    auto asking = confirm(this, q.title, q.message, q.button, false);
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    const bool folder = kind == QLatin1String("folder");
    const QString value = folder ? ThreatTexts::folderOf(threat.value(QStringLiteral("path")).toString())
                                 : ThreatTexts::name(threat).value_or(QString());
    try {
        // The engine's own words differ from the page's: "folder" is sent as "path" with the
        // containing folder, and anything else as "threat" with the threat's name.
        auto adding =
            engine().addExclusion(folder ? QStringLiteral("path") : QStringLiteral("threat"), value);
        co_await std::move(adding);
        if (!self)
            co_return;
        showToast(this, QStringLiteral("Excluded. Manage exclusions in Settings."), ToastKind::success);
    } catch (const EngineException& e) {
        if (self)
            showToast(this, e.message(), ToastKind::error);
    }
    if (!self)
        co_return;
    // Placed after the try block, so the lists are read again whether the exclusion was added or
    // refused.
    co_await load();
    if (!self)
        co_return;
    co_await m_status.refresh();
}

// Only the hash tells the engine which file is meant; the name serves the wording.
QCoro::Task<> ThreatsPage::untrust(QString sha256, QString name) {
    QPointer self(this);
    auto asking = confirm(this, QStringLiteral("Stop trusting ") + name + QStringLiteral("?"),
                          QStringLiteral("Talvix will treat it as a threat again: scans and real-time "
                                         "protection report it, and it goes back on your list to fix."),
                          QStringLiteral("Untrust"), false);
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    bool ok = false;
    try {
        auto untrusting = engine().untrust(sha256);
        co_await std::move(untrusting);
        ok = true;
    } catch (const EngineException& e) {
        if (self)
            showToast(this, e.message(), ToastKind::error);
    }
    // After a failure the error toast is all that happens. Nothing changed, so there is no reload.
    if (!self || !ok)
        co_return;
    showToast(this, name + QStringLiteral(" is no longer trusted."), ToastKind::success);
    co_await load();
    if (!self)
        co_return;
    co_await m_status.refresh();
}

// Empties the behaviour-protection record without asking first, unlike clearHistory.
QCoro::Task<> ThreatsPage::clearBlocked() {
    QPointer self(this);
    std::optional<qint64> cleared;
    try {
        cleared = co_await engine().clearGuards();
    } catch (const EngineException& e) {
        if (self)
            showToast(this, e.message(), ToastKind::error);
    }
    // The optional separates a failed call from one that cleared 0 entries; the latter still gets
    // its message and a reload.
    if (!self || !cleared)
        co_return;
    showToast(this, SectionTexts::clearedMessage(*cleared, false), ToastKind::success);
    co_await load();
}

QCoro::Task<> ThreatsPage::clearHistory() {
    QPointer self(this);
    auto asking = confirm(this, QStringLiteral("Clear old threats?"),
                          QStringLiteral("The list of threats already dealt with is emptied. Quarantined "
                                         "files stay in Quarantine, and files you trust stay trusted."),
                          QStringLiteral("Clear"), false);
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    std::optional<qint64> cleared;
    try {
        cleared = co_await engine().clearThreatHistory();
    } catch (const EngineException& e) {
        if (self)
            showToast(this, e.message(), ToastKind::error);
    }
    if (!self || !cleared)
        co_return;
    // The flag chooses the wording for the threat history over that for the blocked list.
    showToast(this, SectionTexts::clearedMessage(*cleared, true), ToastKind::success);
    co_await load();
}

} // namespace talvix
