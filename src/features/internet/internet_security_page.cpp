/*
 * Lays out the cards of the internet security page and feeds most of them from two sources. Status
 * changes go through showStatus, which swaps between a waiting sentence and the cards; network
 * state, rules and blocked events come from load, which stores what arrived and hands it to the
 * panels. Switches on the web and firewall cards go through act, which runs the engine call,
 * refreshes the status and loads again. Loads may overlap, so a counter drives the loading look
 * and a sequence number keeps old answers out. Both load and act are coroutines, so the page may
 * be gone when they resume.
 */
#include "features/internet/internet_security_page.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/engine/engine_read.h"
#include "core/engine/status_controller.h"
#include "features/internet/blocked_panel.h"
#include "features/internet/connections_panel.h"
#include "features/internet/dns_panel.h"
#include "features/internet/firewall_panel.h"
#include "features/internet/link_checker_panel.h"
#include "features/internet/password_panel.h"
#include "features/internet/web_protection_panel.h"
#include "features/internet/wifi_panel.h"
#include "kit/card_button.h"
#include "kit/engine_poll.h"
#include "kit/entrance_fade.h"
#include "kit/plain_label.h"
#include "kit/scroll_to.h"
#include "kit/toast.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

namespace talvix {

using namespace internet;

namespace {

const QString kInternetSecurityPagePlace = QStringLiteral("internet security page");

bool extensionActive(const WebStatus& web) {
    return web.extensionActive();
}

// Two cells of equal width, stretched to the same height; a missing card leaves its cell empty.
QWidget* row(QWidget* left, QWidget* right, int delayMs) {
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    line->addWidget(left ? left : new QWidget, 1);
    line->addWidget(right ? right : new QWidget, 1);
    return new EntranceFade(box, delayMs);
}

} // namespace

InternetSecurityPage::InternetSecurityPage(StatusController& status, QWidget* parent)
    : QWidget(parent), m_status(status), m_client(status.client()) {
    m_stack = new QStackedLayout(this);
    m_waiting = plainLabel(QString(), 15, QFont::Normal, {}, true);
    m_waiting->setObjectName(QStringLiteral("waiting"));
    m_waiting->setAlignment(Qt::AlignCenter);
    followThemeColour(m_waiting, &ShieldColors::muted);
    m_stack->addWidget(m_waiting);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(16);

    auto* intro = new QHBoxLayout;
    intro->setSpacing(12);
    m_today = themedLabel(QString(), 14, QFont::Normal, &ShieldColors::muted, true);
    m_today->setObjectName(QStringLiteral("blockedToday"));
    intro->addWidget(m_today, 1);
    m_refresh = new CardButton(CardButtonLook::text, QStringLiteral("Refresh"), QStringLiteral("refresh"));
    m_refresh->setObjectName(QStringLiteral("refresh"));
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        spawn(load(), kInternetSecurityPagePlace);
        // The DNS card reads its own state, which load() does not cover, so it needs a call of its
        // own.
        if (!m_dns->state()) // a failed first read is tried again here
            spawn(m_dns->load(), kInternetSecurityPagePlace);
    });
    intro->addWidget(m_refresh, 0, Qt::AlignVCenter);
    column->addLayout(intro);

    EngineClient* client = &m_client;
    m_web = new WebProtectionPanel(client, [this, client](bool on) {
        QJsonObject changes;
        changes.insert(QStringLiteral("web_protection"), on);
        // The action captures the client pointer and the changes by value and not the page, so it
        // can run to its end without touching a page that has closed.
        spawn(act([client, changes]() -> QCoro::Task<> { co_await client->saveSettings(changes); },
                  on ? QStringLiteral("Web protection on.") : QStringLiteral("Web protection off.")),
              kInternetSecurityPagePlace);
    });
    m_link = new LinkCheckerPanel(client, [this] { spawn(load(), kInternetSecurityPagePlace); });
    m_password = new PasswordPanel(client);
    m_blocked = new BlockedPanel;
    m_wifiPanel = new WifiPanel;
    m_connections = new ConnectionsPanel;
    m_dns = new DnsPanel(client);
    m_firewallCard = new FirewallCard(client, [this](std::function<QCoro::Task<>()> action, QString done) {
        spawn(act(std::move(action), std::move(done)), kInternetSecurityPagePlace);
    });
    column->addWidget(row(m_web, m_link, 0));
    column->addWidget(row(m_dns, m_firewallCard, 80));
    column->addWidget(row(m_wifiPanel, m_password, 160));
    column->addWidget(row(m_blocked, nullptr, 240));
    column->addWidget(new EntranceFade(m_connections, 260));
    column->addStretch(1);
    setSeeThroughContent(m_scroll, content);
    m_stack->addWidget(m_scroll);

    connect(&m_status, &StatusController::changed, this, &InternetSecurityPage::showStatus);
    // Comes after the panels are built, because it writes to the web and connections panels as
    // soon as a status exists.
    showStatus();
    m_blocked->setEvents(m_events);
    // Has to exist before the first load below, which reports its outcome to it.
    m_readAgain = new ReadAgain(
        m_client, [this] { spawn(load(), kInternetSecurityPagePlace); }, this);
    spawn(load(), kInternetSecurityPagePlace);
}

InternetSecurityPage::~InternetSecurityPage() = default;

void InternetSecurityPage::showStatus() {
    const std::optional<EngineStatus>& status = m_status.status();
    // Without a status the sentence is the engine's error if there is one, else the starting text.
    if (!status) {
        // The cards stay behind the sentence, so a typed link or a verdict survives.
        m_waiting->setText(m_status.error().value_or(QStringLiteral("Starting protection...")));
        m_stack->setCurrentWidget(m_waiting);
        return;
    }
    m_today->setText(headerLine(status->web));
    m_web->setWeb(status->web, extensionActive(status->web));
    m_connections->setBotnetListLoaded(status->web.badIps > 0);
    // Status changes keep coming while the cards show; the stack is switched only on the way back
    // from the waiting sentence.
    if (m_stack->currentWidget() != m_scroll)
        m_stack->setCurrentWidget(m_scroll);
}

QCoro::Task<> InternetSecurityPage::load() {
    // Numbers the loads in starting order, so that the end of this one can be compared with what
    // is already on the page.
    const int seq = ++m_loadsStarted;
    setLoading(true);
    // All five calls are made before the first co_await, so no read waits for the answer of
    // another to be sent.
    auto firewall = alive(this, attemptRead(m_client.firewall()));
    auto rules = alive(this, attemptRead(m_client.talvixFirewallRules()));
    auto wifi = alive(this, attemptRead(m_client.wifi()));
    auto apps = alive(this, attemptRead(m_client.connections()));
    auto events = alive(this, attemptRead(m_client.webEvents()));
    const EngineRead<QJsonObject> f = co_await std::move(firewall);
    const EngineRead<QJsonArray> r = co_await std::move(rules);
    const EngineRead<QJsonObject> w = co_await std::move(wifi);
    const EngineRead<QList<NetworkApp>> a = co_await std::move(apps);
    const EngineRead<QList<QJsonObject>> e = co_await std::move(events);
    // Stands before the early return below, because each load that raised the counter must lower
    // it again, even one whose results are dropped.
    setLoading(false);
    // An older load that ends after a newer one changes nothing.
    if (seq < m_newestApplied)
        co_return;
    m_newestApplied = seq;

    // A failed read leaves the stored value alone, so the page goes on showing the last good
    // state.
    if (f.value)
        m_firewall = f.value;
    std::optional<QString> rulesError = r.error;
    if (r.value) {
        QList<QJsonObject> list;
        // The list is built aside and taken over whole. If the second of three entries is not an
        // object, the error is set and m_rules keeps its earlier content, not a list with one
        // rule.
        for (const QJsonValue& v : *r.value) {
            if (!v.isObject()) {
                rulesError = kCouldNotUnderstand;
                break;
            }
            list.append(v.toObject());
        }
        if (!rulesError)
            m_rules = list;
    }
    if (w.value) {
        m_wifi = w.value;
        m_wifiPanel->setWifi(WifiState::fromJson(*m_wifi));
    }
    if (a.value) {
        m_apps = a.value;
        m_connections->setApps(m_apps);
    }
    std::optional<QString> eventsError = e.error;
    if (e.value) {
        // One event the page cannot read fails this list alone; the firewall still gets its state.
        try {
            m_events = blockedEventsFromJson(*e.value);
            m_blocked->setEvents(m_events);
        } catch (const ModelError&) {
            eventsError = kCouldNotUnderstand;
        }
    }
    // Gets the stored values and not this load's answers, so a failed firewall or rules read hands
    // the card its previous data.
    m_firewallCard->setState(m_firewall, m_rules);
    // Success is reported first and withdrawn by failed() below if any read went wrong, so the
    // later call has the last word.
    m_readAgain->succeeded();
    // Walks the errors in a fixed order and stops at the first, so an engine that fails all five
    // reads causes one toast and not five.
    for (const std::optional<QString>* failed : std::initializer_list<const std::optional<QString>*>{
             &f.error, &rulesError, &w.error, &a.error, &eventsError}) {
        if (*failed) {
            showToast(window(), **failed, ToastKind::error);
            m_readAgain->failed();
            break;
        }
    }
    emit loaded();
}

QCoro::Task<> InternetSecurityPage::act(std::function<QCoro::Task<>()> action, QString done) {
    // Each co_await below may outlast the page, so members are touched only after this guard is
    // tested again.
    QPointer self(this);
    QPointer<QWidget> context(window());
    // Lives on after the page, but not after the app that owns both.
    QPointer<StatusController> status(&m_status);
    setBusy(true);
    std::exception_ptr other;
    try {
        // The closure stays in the action parameter, inside this coroutine's frame, while its task
        // is awaited. A lambda coroutine reads its captures from the closure, so passing action by
        // reference could leave them dangling.
        co_await action();
        if (self && context)
            showToast(context, done);
    } catch (const EngineException& e) {
        if (self && context)
            showToast(context, e.message(), ToastKind::error);
    } catch (...) {
        // Kept for later so that the busy state is cleared before the exception goes on to the
        // caller. This path skips the refresh and the reload.
        other = std::current_exception();
    }
    if (other) {
        if (self)
            setBusy(false);
        std::rethrow_exception(other);
    }
    // Reached after an EngineException too, so the page reads the real state again whether or not
    // the action worked.
    if (status)
        co_await status->refresh();
    if (self)
        co_await load();
    // Busy ends only after the reload, so the switches stay held until the new state is in.
    if (self) {
        setBusy(false);
        emit acted();
    }
}

void InternetSecurityPage::setBusy(bool busy) {
    m_busy = busy;
    m_web->setBusy(busy);
    m_firewallCard->setBusy(busy);
}

void InternetSecurityPage::setLoading(bool on) {
    // Counts running loads instead of holding a flag: with two under way, the end of the first
    // leaves 1 and the button stays disabled until the second brings it to 0.
    m_loading += on ? 1 : -1;
    const bool idle = m_loading == 0;
    // Disabling the focused button sends the focus away; it comes back when the load is over.
    if (!idle && m_refresh->hasFocus())
        m_refocusRefresh = true;
    m_refresh->setEnabled(idle);
    m_connections->setLoading(!idle);
    if (idle && m_refocusRefresh) {
        m_refocusRefresh = false;
        m_refresh->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace talvix
