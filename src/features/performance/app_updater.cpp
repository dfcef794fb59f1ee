/*
 * Lists outdated apps, sends update requests to the engine and follows the resulting jobs. Answers
 * arrive through load() or poll(), pass through read(), and land in m_updates, from which
 * rebuild() redraws the card. watchJobs() then decides whether another poll is due. Loads and
 * polls overlap, so both take a number from m_readsStarted, and an answer older than the newest
 * applied one is dropped. An answer that cannot be read replaces the card with a notice, after
 * which m_card is null and rebuild() does nothing.
 */
#include "features/performance/app_updater.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "features/performance/performance_parts.h"
#include "features/performance/update_list.h"
#include "kit/app_theme.h"
#include "kit/could_not_show.h"
#include "kit/engine_poll.h"
#include "kit/feature_card.h"
#include "kit/spinner.h"
#include "kit/toast.h"

#include <QPointer>
#include <QVBoxLayout>

namespace talvix {

using namespace performance;

AppUpdater::AppUpdater(EngineClient* client, QWidget* parent)
    : QWidget(parent), m_client(client),
      m_jobTimer(new EnginePoll(
          kPollMs, [this] { spawn(poll(), QStringLiteral("app updater")); }, this)) {
    // One shot per start: the next wait begins only when watchJobs() starts the timer again after
    // an answer or a failure, so slow answers don't pile up polls.
    m_jobTimer->setSingleShot(true);
    m_retry = new ReadAgain(
        *client,
        [this] {
            // A retry serves only the first read; once an answer is held there is nothing left to
            // stand in for.
            if (!m_updates)
                spawn(load(false), QStringLiteral("app updater"));
        },
        this, kRetryMs);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_batch = new CardButton(CardButtonLook::filled, QString(), QStringLiteral("security_update_good"));
    m_batch->setObjectName(QStringLiteral("batchUpdate"));
    connect(m_batch, &QPushButton::clicked, this, [this] {
        if (!m_updates)
            return;
        // Busy, not only unavailable, until its updates end: the focus waits on it meanwhile.
        m_batchFollowed = true;
        // Both flags are set before spawn(), because a QCoro task starts running at once, up to
        // its first suspension.
        m_batchSending = true;
        // The lambda captures nothing and takes its values as parameters: parameters are copied
        // into the coroutine frame, while captures would die with the temporary lambda at the
        // first suspension.
        spawn(
            [](QPointer<AppUpdater> self, QStringList ids) -> QCoro::Task<> {
                QCoro::Task<> sent = self->update(std::move(ids));
                co_await std::move(sent);
                if (!self)
                    co_return;
                // Clearing this flag doesn't end the busy look by itself; rebuild() also waits
                // until no job runs.
                self->m_batchSending = false;
                self->rebuild();
            }(this, batchIds(*m_updates)),
            QStringLiteral("app updater"));
        rebuild();
    });
    m_check = new CardButton(CardButtonLook::text, QStringLiteral("Check again"), QStringLiteral("refresh"));
    m_check->setObjectName(QStringLiteral("checkUpdates"));
    connect(m_check, &QPushButton::clicked, this,
            [this] { spawn(load(true), QStringLiteral("app updater")); });

    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(4);
    m_reading = new LinearProgress(3);
    bodyLayout->addWidget(m_reading);
    m_list = new UpdateList;
    connect(m_list, &UpdateList::pressed, this,
            [this](const QString& id) { spawn(update({id}), QStringLiteral("app updater")); });
    bodyLayout->addWidget(m_list);
    m_all = new ShowAllButton(kUpdateRows, false, [this] {
        m_showAll = !m_showAll;
        rebuild();
    });
    m_all->setObjectName(QStringLiteral("updatesShowAll"));
    bodyLayout->addWidget(m_all, 0, Qt::AlignLeft);

    FeatureCardOptions options;
    options.body = body;
    options.actions = {m_batch, m_check};
    options.status = QStringLiteral("Checking your apps for updates…");
    options.statusColor = shield().accent;
    m_card = new FeatureCard(QStringLiteral("system_update"), QStringLiteral("App updater"),
                             QStringLiteral("Talvix finds out-of-date apps and updates them for you, through "
                                            "Windows' own package manager. Security fixes come first."),
                             options);
    layout->addWidget(m_card);
    // Draws the state before any answer. The constructor starts no load itself.
    rebuild();
}

AppUpdater::~AppUpdater() = default;

bool AppUpdater::polling() const {
    return m_jobTimer->isActive();
}

std::optional<UpdateAnswer> AppUpdater::read(const QJsonObject& answer) {
    // A ModelError ends here, so callers see an empty optional and keep the answer they already
    // had.
    try {
        return UpdateAnswer::fromJson(answer);
    } catch (const ModelError&) {
        showNotice();
        return std::nullopt;
    }
}

void AppUpdater::showNotice() {
    // The timer stops first, since nothing is left to draw a poll's answer on. deleteLater() keeps
    // the old card alive until control is back in the event loop, and the null m_card makes
    // rebuild() and watchJobs() hold off from then on.
    m_jobTimer->stop();
    if (!m_card)
        return;
    layout()->removeWidget(m_card);
    m_card->hide();
    m_card->deleteLater();
    m_card = nullptr;
    layout()->addWidget(
        buildOrNotice([]() -> QWidget* { throw ModelError("an update answer without its keys"); }));
}

QCoro::Task<> AppUpdater::load(bool refresh) {
    // Numbers the request, not the answer. If this load is 4, a poll starts as 5 and is answered
    // first, m_newestApplied becomes 5 and the late answer 4 is dropped.
    const int seq = ++m_readsStarted;
    // Job polls share the read sequence, not this one: only the newest check ends the busy look.
    const int check = ++m_checksStarted;
    m_checking = true;
    rebuild();
    try {
        const QJsonObject answer = co_await alive(this, m_client->appUpdates(refresh));
        if (seq >= m_newestApplied) {
            m_newestApplied = seq;
            if (auto updates = read(answer)) {
                m_updates = std::move(updates);
                m_retry->succeeded();
                // Must be set before rebuild(), or showRows() would keep the rows of the previous
                // answer.
                m_rowsStale = true;
                m_error.reset();
                rebuild();
                watchJobs();
            }
        }
    } catch (const EngineException& e) {
        // The message is shown only while there is no answer at all; with a list on the card, a
        // failed check leaves that list standing and asks for no retry.
        m_error = e.message();
        rebuild();
        if (!m_updates)
            m_retry->failed();
    }
    // With checks 1 and 2 under way, the end of 1 finds the counter at 2 and leaves the button
    // busy until 2 ends.
    if (check == m_checksStarted)
        m_checking = false;
    rebuild();
    emit loaded();
}

void AppUpdater::watchJobs() {
    // Stopped in every case, so a timer left from an earlier answer can't run on once no job is
    // running.
    m_jobTimer->stop();
    if (m_card && m_updates && m_updates->anyRunning())
        m_jobTimer->start();
}

QCoro::Task<> AppUpdater::poll() {
    QPointer<QWidget> context(window());
    const int seq = ++m_readsStarted;
    try {
        const QJsonObject answer = co_await alive(this, m_client->appUpdates(false));
        if (seq >= m_newestApplied) {
            m_newestApplied = seq;
            // Copied before m_updates is replaced, because the toasts below compare each job's old
            // state with its new one.
            const QMap<QString, UpdateJob> kept = m_updates ? m_updates->jobs : QMap<QString, UpdateJob>();
            const auto updates = read(answer);
            if (!updates)
                co_return;
            m_updates = updates;
            m_rowsStale = true;
            rebuild();
            for (auto it = updates->jobs.constBegin(); it != updates->jobs.constEnd(); ++it) {
                // Only a change from running to something else is reported. A job that was already
                // done in the previous answer gets no second toast.
                const bool wasRunning = kept.value(it.key()).state == QLatin1String("running");
                if (!wasRunning || it->state == QLatin1String("running") || !context)
                    continue;
                if (it->state == QLatin1String("done"))
                    showToast(context, it.key() + QStringLiteral(" is up to date."), ToastKind::success,
                              QStringLiteral("Updated"));
                else
                    showToast(context, it->message, ToastKind::error, QStringLiteral("Update failed"));
            }
        }
    } catch (const EngineException&) {
        // Silent; polling goes on while the last good answer has a running job.
    }
    watchJobs();
    emit polled();
}

QCoro::Task<> AppUpdater::update(QStringList ids) {
    QPointer self(this);
    // The window is held apart from the page, so the result can still be shown after the page has
    // gone.
    QPointer<QWidget> context(window());
    EngineClient* client = m_client; // outlives the page: the batch goes on when it is left
    std::optional<QString> refused;
    for (const QString& id : ids) {
        try {
            co_await client->updateApp(id);
        } catch (const EngineException& e) {
            refused = e.message();
            // The first refusal ends the batch. With ids A, B and C and a refusal of B, the job of
            // A goes on, C isn't sent and the toast carries the message for B.
            break;
        }
    }
    if (context) {
        if (refused)
            showToast(context, *refused, ToastKind::error);
        else
            showToast(context, updatingToast(ids));
    }
    // Reloaded in every case, so the jobs accepted before a refusal are followed too.
    if (self)
        co_await alive(this, load(false));
    if (self)
        emit updateEnded();
}

void AppUpdater::rebuild() {
    // This test has to stay ahead of the widget calls, since the card has been handed to
    // deleteLater() when it is null.
    if (!m_card)
        return;
    const ShieldColors& c = shield();
    if (!m_updates) {
        if (m_error) {
            m_card->setStatus(tryingAgain(*m_error));
            m_card->setStatusColor(c.warning);
        } else {
            m_card->setStatus(QStringLiteral("Checking your apps for updates…"));
            m_card->setStatusColor(c.accent);
        }
        m_card->setAccent(std::nullopt);
        m_reading->setVisible(!m_error);
        m_list->hide();
        m_all->hide();
        m_batch->hide();
        m_check->hide();
        return;
    }
    m_reading->hide();
    const UpdateAnswer& u = *m_updates;
    if (!u.supported) {
        m_card->setStatus(u.error.value_or(QStringLiteral("Not available on this system")));
        m_card->setStatusColor(c.muted);
        m_card->setAccent(std::nullopt);
        m_list->hide();
        m_all->hide();
        m_batch->hide();
        m_check->hide();
        return;
    }
    const ColoredText status = updaterStatus(u);
    m_card->setStatus(status.text);
    m_card->setStatusColor(c.*status.color);
    // The accent marks pending security fixes; nullopt takes it away again after the last one.
    m_card->setAccent(securityFixes(u) > 0 ? std::optional(c.warning) : std::nullopt);
    const QStringList batch = batchIds(u);
    m_batch->setVisible(!batch.isEmpty());
    m_batch->setIdleText(batchLabel(batch.size()));
    // Both conditions are needed: between the click and the first reload no job may show as
    // running yet, and after sending ends the jobs may still run.
    if (!m_batchSending && !u.anyRunning())
        m_batchFollowed = false;
    if (m_batchFollowed) {
        m_batch->setBusy(true, QStringLiteral("Updating…"));
    } else {
        m_batch->setBusy(false);
        // Jobs started from a single row land here: the batch button is then unavailable, not
        // busy.
        m_batch->setAvailable(!u.anyRunning());
    }
    m_check->show();
    m_check->setBusy(m_checking, QStringLiteral("Checking…"));
    m_all->sync(u.apps.size(), m_showAll);
    showRows();
}

void AppUpdater::showRows() {
    // Rows are made anew only for a new answer; "Show all" and back add or drop rows at the end.
    const UpdateAnswer& u = *m_updates;
    // A list shorter than kUpdateRows is shown whole, and the explicit type lets std::min compare
    // the two values.
    const qsizetype shown = m_showAll ? u.apps.size() : std::min<qsizetype>(u.apps.size(), kUpdateRows);
    if (m_rowsStale) {
        m_list->setRows(updateRows(u), shown);
        m_rowsStale = false;
    } else {
        m_list->setShown(shown);
    }
    m_list->setVisible(!u.apps.isEmpty());
}

} // namespace talvix
