/*
 * Builds the privacy page, reads the data for its three guard cards and runs the actions those
 * cards ask for. A load makes four reads, stores what arrived and passes it to the cards; what is
 * still missing is asked for again by the retry. Actions go through one coroutine that marks the
 * page busy, reports the outcome, refreshes the status and then reloads, so the cards follow the
 * engine's state. Tasks can outlive the page or overlap, which is why there are guarded pointers,
 * load numbers and an action count.
 */
#include "features/privacy/privacy_page.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/engine/engine_read.h"
#include "core/engine/status_controller.h"
#include "features/privacy/data_leak_card.h"
#include "features/privacy/guard_cards.h"
#include "features/privacy/privacy_answers.h"
#include "features/privacy/privacy_texts.h"
#include "features/privacy/scam_shield_card.h"
#include "features/privacy/shredder_card.h"
#include "features/privacy/trust_card.h"
#include "kit/card_button.h"
#include "kit/could_not_show.h"
#include "kit/engine_poll.h"
#include "kit/entrance_fade.h"
#include "kit/feature_grid.h"
#include "kit/plain_label.h"
#include "kit/scroll_to.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

namespace talvix {

using namespace privacy;

namespace {

template <class T> using Read = EngineRead<T>;

// Builds a card; when building fails the notice stands in and `card` stays null.
template <class Card> QWidget* built(Card*& card, const std::function<Card*()>& make) {
    // The card is assigned only after make() returns, so a throwing constructor leaves the member
    // at the nullptr set in the header. Callers of the matching accessors must expect null.
    return buildOrNotice([&]() -> QWidget* {
        card = make();
        return card;
    });
}

} // namespace

PrivacyPage::PrivacyPage(StatusController& status, QWidget* parent)
    : QWidget(parent), m_status(status), m_client(status.client()) {
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(0);

    auto* intro = new QHBoxLayout;
    intro->setSpacing(12);
    intro->addWidget(themedLabel(QStringLiteral("Stop scams, and control who can see and use this computer"),
                                 14, QFont::Normal, &ShieldColors::muted, true),
                     1);
    m_checkAgain =
        new CardButton(CardButtonLook::text, QStringLiteral("Check again"), QStringLiteral("refresh"));
    m_checkAgain->setObjectName(QStringLiteral("checkAgain"));
    connect(m_checkAgain, &QPushButton::clicked, this,
            [this] { spawn(load(), QStringLiteral("privacy page")); });
    intro->addWidget(m_checkAgain, 0, Qt::AlignVCenter);
    column->addLayout(intro);
    column->addSpacing(14);

    // m_client is a reference, so this is the address of the client itself. Lambdas holding it
    // need not go through the page.
    EngineClient* client = &m_client;
    column->addWidget(
        new EntranceFade(built<ScamShieldCard>(m_scam, [client] { return new ScamShieldCard(client); })));
    column->addSpacing(16);

    m_extensions = new ExtensionsCard([this, client](const BrowserExtension& e) {
        // Copied out because the request runs on after this callback has returned, when the card's
        // extension may be gone.
        const QString browser = e.browser;
        const QString id = e.id;
        spawn(act([client, browser, id]() -> QCoro::Task<> { co_await client->openExtension(browser, id); },
                  extensionOpened(e)),
              QStringLiteral("privacy page"));
    });
    m_remote = new RemoteCard(
        [this](bool on) { setting(kRemoteAccessAlarm, on, remoteAlarmDone(on)); },
        [this, client](const RemoteTool& tool) {
            const qint64 pid = tool.pid;
            spawn(act([client, pid]() -> QCoro::Task<> { co_await client->endRemoteTool(pid); },
                      remoteEnded(tool)),
                  QStringLiteral("privacy page"));
        });
    m_camera = new CameraCard([this](bool on) { setting(kCameraMicAlerts, on, cameraAlertsDone(on)); });
    QWidget* leaks = built<DataLeakCard>(m_leaks, [client] { return new DataLeakCard(client); });
    column->addWidget(new FeatureGrid({m_extensions, m_remote, m_camera, leaks}));

    column->addWidget(built<ShredderCard>(m_shredder, [client] { return new ShredderCard(client); }));
    column->addSpacing(16);
    column->addWidget(built<TrustCard>(m_trust, [client] { return new TrustCard(client); }));
    column->addStretch(1);

    setSeeThroughContent(m_scroll, content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    // Must exist before the first load below, which reports its outcome to it.
    m_retry = new ReadAgain(
        m_client,
        [this] {
            if (!complete())
                spawn(load(true), QStringLiteral("privacy page"));
        },
        this, kRetryMs);

    // Nothing has arrived yet, so this puts the three guard cards into their waiting state without
    // a failure sentence.
    showData();
    spawn(load(), QStringLiteral("privacy page"));
}

PrivacyPage::~PrivacyPage() = default;

EnginePoll* PrivacyPage::retryTimer() const {
    return &m_retry->retryPoll();
}

// Tests whether a read has arrived, not whether it holds anything: an empty list counts. Stored
// values are replaced but not cleared, so once true this stays true.
bool PrivacyPage::complete() const {
    return m_settings && m_tools && m_uses && m_extensionList;
}

QCoro::Task<> PrivacyPage::load(bool onlyMissing) {
    const int seq = ++m_loadsStarted;
    // The four requests run together: each starts here and is awaited below.
    auto settings = alive(this, !onlyMissing || !m_settings ? attemptRead(m_client.settings())
                                                            : skippedRead<QJsonObject>());
    auto tools = alive(this, !onlyMissing || !m_tools ? attemptRead(m_client.remoteTools())
                                                      : skippedRead<QList<RemoteTool>>());
    auto uses = alive(this, !onlyMissing || !m_uses ? attemptRead(m_client.deviceUse())
                                                    : skippedRead<QList<DeviceUse>>());
    auto extensions = alive(this, !onlyMissing || !m_extensionList ? attemptRead(m_client.browserExtensions())
                                                                   : skippedRead<QList<BrowserExtension>>());
    // Awaited one after the other, so nothing is applied until the slowest read has ended.
    const Read<QJsonObject> s = co_await std::move(settings);
    const Read<QList<RemoteTool>> t = co_await std::move(tools);
    const Read<QList<DeviceUse>> u = co_await std::move(uses);
    const Read<QList<BrowserExtension>> e = co_await std::move(extensions);
    // An older load must not overwrite a newer one. If load 2 ends first, m_newestApplied is 2,
    // and load 1 then leaves here without storing anything or emitting loaded().
    if (seq < m_newestApplied)
        co_return;
    m_newestApplied = seq;

    // A read without a value leaves the earlier one in place, so a failed reload keeps the last
    // good data on the cards.
    if (s.value)
        m_settings = s.value;
    if (t.value)
        m_tools = t.value;
    if (u.value)
        m_uses = u.value;
    if (e.value)
        m_extensionList = e.value;
    // Keeps the first failure in the order settings, tools, uses, extensions, so several failed
    // reads give one message.
    std::optional<QString> error;
    for (const std::optional<QString>* failed : {&s.error, &t.error, &u.error, &e.error}) {
        if (*failed && !error)
            error = **failed;
    }
    if (!complete()) {
        // The cards still waiting say why and try again; the others show what came.
        if (error) {
            m_error = error;
            if (!m_retry->retrying())
                m_retry->failed();
        }
    } else {
        // Every card has data by now, so a failed reload needs no waiting sentence or retry, just
        // a toast.
        m_error.reset();
        m_retry->succeeded();
        if (error)
            showToast(window(), *error, ToastKind::error);
    }
    showData();
    emit loaded();
}

// The remote and camera cards need the settings as well as their own report. If only the settings
// are missing, those two wait with m_error while the extensions card already shows its list.
void PrivacyPage::showData() {
    if (m_settings && m_tools)
        m_remote->setData(switchOn(*m_settings, kRemoteAccessAlarm), *m_tools);
    else
        m_remote->setWaiting(m_error);
    if (m_settings && m_uses)
        m_camera->setData(switchOn(*m_settings, kCameraMicAlerts), *m_uses, QDateTime::currentDateTime());
    else
        m_camera->setWaiting(m_error);
    if (m_extensionList)
        m_extensions->setData(*m_extensionList);
    else
        m_extensions->setWaiting(m_error);
}

QCoro::Task<> PrivacyPage::act(std::function<QCoro::Task<>()> action, QString done) {
    // The page may be destroyed during any co_await below. The window is tracked separately so the
    // result can still be announced after the page has gone.
    QPointer self(this);
    QPointer<QWidget> context(window());
    StatusController* status = &m_status; // lives on after the page
    setBusy(true);
    std::exception_ptr other;
    try {
        // A coroutine lambda reads its captures from the lambda object. Taking action by value
        // keeps that object in this frame until the request has ended.
        co_await action();
        if (context)
            showToast(context, done);
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    } catch (...) {
        // Kept for later, since the busy count must drop and the status refresh must run first,
        // and C++ allows no co_await inside a handler. Rethrowing then skips the reload and
        // acted().
        other = std::current_exception();
    }
    if (self)
        setBusy(false);
    // The status first: it is refreshed also when the page is left meanwhile, the reload is not.
    co_await status->refresh();
    if (other)
        std::rethrow_exception(other);
    // Checked anew because the page may have gone during the refresh. An EngineException also gets
    // here, so the cards are reloaded after a failed action too.
    if (self) {
        co_await load();
        emit acted();
    }
}

// Sends just the changed key and leaves m_settings alone; the card gets its new value from the
// reload in act().
void PrivacyPage::setting(const QString& key, bool value, const QString& done) {
    EngineClient* client = &m_client;
    QJsonObject changes;
    changes.insert(key, value);
    spawn(act([client, changes]() -> QCoro::Task<> { co_await client->saveSettings(changes); }, done),
          QStringLiteral("privacy page"));
}

// Each true must be matched by one false. With two actions running the count is 2; the first to
// end makes it 1 and the controls stay disabled, the second makes it 0 and frees them. The
// extensions card has no busy state, so its action can start during another.
void PrivacyPage::setBusy(bool busy) {
    // Overlapping actions: the page is busy until the last of them has ended.
    m_actions += busy ? 1 : -1;
    busy = m_actions > 0;
    m_busy = busy;
    m_checkAgain->setEnabled(!busy);
    m_remote->setBusy(busy);
    m_camera->setBusy(busy);
}

} // namespace talvix
