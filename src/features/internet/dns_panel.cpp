/*
 * Shows whether protective DNS is supported and on, and lets the user switch it through the
 * engine. load() and set() both await an engine answer, store it in m_state and end in
 * showState(), which redraws every part from m_state, m_busy and m_failed. A write has priority:
 * while m_busy is set, a finished read is dropped and a second write returns at once. The
 * constructor starts the first read itself.
 */
#include "features/internet/dns_panel.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "features/internet/firewall_texts.h"
#include "features/internet/internet_common.h"
#include "kit/engine_poll.h"
#include "kit/glass_panel.h"
#include "kit/plain_label.h"
#include "kit/spinner.h"
#include "kit/talvix_switch.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace talvix::internet {

namespace {
const QString kPlace = QStringLiteral("protective DNS card");
const QString kExplain = QStringLiteral(
    "Looks up web addresses through Quad9, a free, non-profit service that refuses known malware, phishing "
    "and scam sites for every app on this computer, not only the browser. It keeps no record of your "
    "address. Your computer asks for permission to change it.");
} // namespace

DnsPanel::DnsPanel(EngineClient* client, QWidget* parent) : QWidget(parent), m_client(client) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_trailing = new QWidget;
    auto* trailing = new QHBoxLayout(m_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    // The press only starts the write. The switch's lasting value comes from m_state in
    // showState(), so a refused write puts it back to where it was.
    m_switch = new TalvixSwitch(false, [this](bool on) { spawn(set(on), kPlace); });
    m_switch->setObjectName(QStringLiteral("dnsSwitch"));
    m_spinner = new Spinner(22);
    m_spinner->setObjectName(QStringLiteral("dnsSpinner"));
    trailing->addWidget(m_spinner);
    trailing->addWidget(m_switch);
    m_header =
        new Header(QStringLiteral("dns"), QStringLiteral("Protective DNS"), &ShieldColors::brand, m_trailing);
    column->addWidget(m_header);
    m_stateLine = plainLabel(QString(), 14, QFont::DemiBold, {}, true);
    m_stateLine->setObjectName(QStringLiteral("dnsState"));
    followForeground(m_stateLine);
    column->addWidget(m_stateLine);
    m_text = muted();
    m_text->setObjectName(QStringLiteral("dnsText"));
    column->addWidget(m_text);
    column->addStretch(1);

    auto* panel = new GlassPanel(body, QMargins(22, 20, 22, 20));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    setProperty("talvixShadowPassThrough", true);
    m_readAgain = new ReadAgain(
        *client, [this] { spawn(load(), kPlace); }, this);
    // Before the first read there is no state, so this shows "Checking..." and hides the switch,
    // the spinner and the state line.
    showState();
    spawn(load(), kPlace);
}

void DnsPanel::showState() {
    m_header->setColor(dnsColor(m_state));
    // Without a state both flags are false, which hides the trailing controls. When DNS is
    // supported, exactly one of switch and spinner is set visible, depending on m_busy.
    const bool supported = m_state && m_state->value(QStringLiteral("supported")).toBool();
    const bool on = m_state && m_state->value(QStringLiteral("on")).toBool();
    m_switch->setValue(on);
    m_switch->setVisible(supported && !m_busy);
    m_spinner->setVisible(supported && m_busy);
    m_trailing->setVisible(supported);
    m_stateLine->setVisible(m_state && supported);
    if (!m_state) {
        m_text->setText(m_failed ? QStringLiteral("Talvix couldn't check protective DNS.")
                                 : QStringLiteral("Checking..."));
    } else if (supported) {
        m_stateLine->setText(on ? QStringLiteral("On: every app avoids dangerous sites")
                                : QStringLiteral("Off: only the browser is protected"));
        m_text->setText(kExplain);
    } else {
        m_text->setText(QStringLiteral("Not available on this computer."));
    }
    emit changed();
}

QCoro::Task<> DnsPanel::load() {
    EngineClient* client = m_client;
    std::optional<QJsonObject> answer;
    bool failed = false;
    try {
        auto read = client->dnsStatus();
        answer = co_await alive(this, std::move(read));
    } catch (const EngineException&) {
        failed = true;
    }
    // A switch that ended meanwhile holds the newer state.
    if (m_busy)
        co_return;
    if (answer)
        m_state = answer;
    // A failure counts only while there is nothing to show. If an earlier read gave a state and
    // this one throws, that state stays on the card, m_failed is false and m_readAgain is told of
    // success.
    m_failed = failed && !m_state;
    if (m_failed)
        m_readAgain->failed();
    else
        m_readAgain->succeeded();
    showState();
}

QCoro::Task<> DnsPanel::set(bool on) {
    if (m_busy)
        co_return;
    EngineClient* client = m_client;
    // The old value must be read before the answer replaces m_state: dnsOutcome() compares the two
    // to word the toast and to tell a real change from none.
    const bool wasOn = m_state && m_state->value(QStringLiteral("on")).toBool();
    m_busy = true;
    // Swaps the switch for the spinner before the request goes out, with m_state still holding the
    // old value.
    showState();
    std::optional<QJsonObject> answer;
    std::optional<QString> error;
    try {
        auto write = client->setDns(on);
        answer = co_await alive(this, std::move(write));
    } catch (const EngineException& e) {
        error = e.message();
    }
    m_busy = false;
    if (answer) {
        m_state = answer;
        m_failed = false;
        const DnsOutcome outcome = dnsOutcome(wasOn, *answer);
        showToast(window(), outcome.text, outcome.changed ? ToastKind::success : ToastKind::info);
    } else if (error) {
        showToast(window(), *error, ToastKind::error);
    }
    // Runs after success and failure alike, to bring the switch back with the value m_state now
    // holds.
    showState();
}

} // namespace talvix::internet
