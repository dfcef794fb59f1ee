/*
 * Runs the engine requests behind the recovery cards and keeps their buttons in step. An action
 * goes through send(), which marks the card busy, and must finish with endAction(), which frees it
 * again. SearchAndSaveCard follows a search job and a save job: refresh() reads both, compares
 * them with the states held before to notice an end, loads items or shows a toast, and starts the
 * timer again while either runs. Subclasses supply the list, the toast and rebuild(), which is
 * called from here after each change, so their widgets must exist before the first action or
 * refresh.
 */
#include "features/recovery/recovery_card.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/platform/shell_links.h"
#include "features/recovery/recovery_texts.h"
#include "kit/card_button.h"
#include "kit/engine_poll.h"
#include "kit/feature_card.h"
#include "kit/toast.h"

#include <QPointer>
#include <QVBoxLayout>

namespace talvix::recovery {

RecoveryCard::RecoveryCard(EngineClient* client, QWidget* parent) : QWidget(parent), m_client(client) {
    // The card's shadow paints as if this holder were not there.
    setProperty("talvixShadowPassThrough", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void RecoveryCard::mount(const QString& icon, const QString& title, const QString& description, QWidget* body,
                         const QList<QWidget*>& actions) {
    FeatureCardOptions options;
    options.body = body;
    options.actions = actions;
    options.status = QString();
    m_card = new FeatureCard(icon, title, description, options);
    m_status = new StatusKeeper(m_card);
    // The card was created without a parent; adding it to the layout makes this holder its parent,
    // which then deletes it.
    layout()->addWidget(m_card);
}

QCoro::Task<std::optional<QJsonObject>> RecoveryCard::send(QCoro::Task<QJsonObject> request) {
    // Both pointers are taken before the await, since the card or its window can be destroyed
    // while the request is under way.
    QPointer self(this);
    QPointer<QWidget> context(window());
    m_busy = true;
    rebuild();
    try {
        QJsonObject answer = co_await std::move(request);
        // None is returned here as well as after a refusal, so the caller must check that the card
        // still exists before using it. The card is still busy at that point in both cases.
        if (!self)
            co_return std::nullopt;
        co_return answer;
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
    co_return std::nullopt;
}

void RecoveryCard::endAction() {
    // Cleared before rebuild(), which reads it to enable the buttons. The signal comes last, so
    // listeners see the finished card.
    m_busy = false;
    rebuild();
    emit actionEnded();
}

SearchAndSaveCard::SearchAndSaveCard(EngineClient* client, QString searchJob, QString saveJob, QString name,
                                     QWidget* parent)
    : RecoveryCard(client, parent), m_name(std::move(name)), m_searchJob(std::move(searchJob)),
      m_saveJob(std::move(saveJob)) {
    const auto read = [this] { spawn(refresh(), m_name); };
    m_poll = new EnginePoll(kPollMs, read, this);
    // One tick per start: refresh() starts the timer again only while a job runs, so polling stops
    // by itself and ticks don't pile up behind a slow read.
    m_poll->setSingleShot(true);
    m_readAgain = new ReadAgain(*client, read, this);
}

bool SearchAndSaveCard::polling() const {
    return m_poll->isActive();
}

void SearchAndSaveCard::pollSoon() {
    m_poll->start(kPollMs);
}

void SearchAndSaveCard::makeJobButtons() {
    m_stop = new CardButton(CardButtonLook::outlined, QStringLiteral("Stop"));
    m_recover = new CardButton(CardButtonLook::filled, QStringLiteral("Recover"), QStringLiteral("download"));
    m_stopSave = new CardButton(CardButtonLook::outlined, QStringLiteral("Stop recovering"));
    m_open = new CardButton(CardButtonLook::text, QStringLiteral("Open recovered files"),
                            QStringLiteral("folder_open"));
    connect(m_stop, &QPushButton::clicked, this, [this] { spawn(cancel(m_searchJob), m_name); });
    connect(m_recover, &QPushButton::clicked, this, [this] { spawn(recover(), m_name); });
    connect(m_stopSave, &QPushButton::clicked, this, [this] { spawn(cancel(m_saveJob), m_name); });
    connect(m_open, &QPushButton::clicked, this, [this] {
        // Read at the time of the click, because each refresh replaces m_save.
        if (m_save.folder)
            spawn(openFolder(*m_save.folder), m_name);
    });
}

void SearchAndSaveCard::showSaveButtons(qsizetype selected, qint64 bytes) {
    const bool saving = m_save.running();
    showOneOf(m_stopSave, {m_recover}, saving);
    m_recover->setVisible(!saving && selected > 0);
    if (!saving && selected > 0)
        m_recover->setIdleText(recoverLabel(selected, bytes));
    // A running search leaves Recover visible but disabled, as the list it would save from may
    // still change.
    m_recover->setEnabled(!m_busy && !m_search.running());
    m_open->setVisible(!saving && m_save.state == QLatin1String("done") && m_save.folder.has_value());
}

QCoro::Task<> SearchAndSaveCard::startSave(QCoro::Task<QJsonObject> request) {
    QCoro::Task<std::optional<QJsonObject>> sent = send(std::move(request));
    const std::optional<QJsonObject> answer = co_await alive(this, std::move(sent));
    if (answer) {
        // Taking over the answer at once lets the next refresh see the save go from running to
        // ended, even if it finishes before the first poll.
        m_save = JobStatus::fromJson(*answer);
        pollSoon();
    }
    // Also reached after a refusal; without it the card would stay busy and Recover disabled.
    endAction();
}

QCoro::Task<> SearchAndSaveCard::refresh(bool loadItems) {
    // Drops a pending tick, so a refresh called directly isn't followed by a needless second read.
    m_poll->stop();
    try {
        // Both answers are awaited before either member changes: if the second read fails, the
        // card keeps its earlier pair of states.
        const QJsonObject search = co_await alive(this, m_client->recoveryStatus(m_searchJob));
        const QJsonObject save = co_await alive(this, m_client->recoveryStatus(m_saveJob));
        // Must be read before the new states overwrite the old ones; the end of a job is visible
        // only as this difference.
        const bool searchWasRunning = m_search.running();
        const bool saveWasRunning = m_save.running();
        m_search = JobStatus::fromJson(search);
        m_save = JobStatus::fromJson(save);
        // A finished search owes its items until a load of them succeeds.
        if (searchWasRunning || loadItems)
            m_itemsOwed = true;
        const bool ended = !m_search.running() && m_search.state != QLatin1String("idle");
        if (!ended)
            m_itemsOwed = false;
        // If loadItems() throws, m_itemsOwed stays true. The next refresh then loads the items
        // although the search no longer counts as having just run.
        if (m_itemsOwed && itemsReady(m_search)) {
            QCoro::Task<> load = this->loadItems();
            co_await alive(this, std::move(load));
        }
        m_itemsOwed = false;
        if (saveWasRunning && !m_save.running())
            saveFinished(m_save);
        rebuild();
        m_readAgain->succeeded();
        if (m_search.running() || m_save.running())
            m_poll->start(kPollMs);
    } catch (const EngineException&) {
        // The timer isn't started here; reading again after a failure is left to m_readAgain.
        rebuild();
        m_readAgain->failed();
    }
    emit refreshed();
}

void SearchAndSaveCard::saveFinished(const JobStatus& save) {
    const ToastText toast = savedToastFor(save);
    showToast(this, toast.text, toast.kind, toast.title);
    // After a failed save the choice stays, so the user can try again without selecting everything
    // anew.
    if (save.state != QLatin1String("failed"))
        clearChoice();
}

// The job name is taken by value so that the coroutine holds its own copy while suspended. No
// state changes here; the cancelled job shows up through refresh().
QCoro::Task<> SearchAndSaveCard::cancel(QString job) {
    QPointer<QWidget> context(window());
    try {
        co_await m_client->cancelRecovery(job);
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
}

} // namespace talvix::recovery
