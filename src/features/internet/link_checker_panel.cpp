/*
 * Takes a link from the field to a verdict, and from a verdict to a site the engine is told to
 * allow. check() refuses unusable text locally, asks the engine about the rest and hands the
 * answer to setVerdict(), which keeps it in m_verdict and fills the result block from it. trust()
 * works on that kept verdict: it asks the user, sends the host to the engine and clears the
 * verdict once that succeeds. Both hold the busy state during their awaits, so neither starts
 * while the other runs.
 */
#include "features/internet/link_checker_panel.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/validation.h"
#include "features/internet/internet_common.h"
#include "features/internet/internet_texts.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/entry_field.h"
#include "kit/icon_view.h"
#include "kit/modal_overlay.h"
#include "kit/plain_label.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace talvix::internet {

LinkCheckerPanel::LinkCheckerPanel(EngineClient* client, std::function<void()> onAllowed, QWidget* parent)
    : CheckPanel({QStringLiteral("link"), QStringLiteral("Check a link"), &ShieldColors::accent,
                  QStringLiteral("Paste a link from an email, SMS or WhatsApp before you open it."),
                  QStringLiteral("https://..."), QStringLiteral("linkField"), QStringLiteral("checkLink"),
                  QStringLiteral("link checker")},
                 parent),
      m_client(client), m_onAllowed(std::move(onAllowed)) {
    m_result = new QWidget;
    auto* result = new QVBoxLayout(m_result);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    m_verdictIcon = new IconView(QStringLiteral("gpp_bad"), 20, &ShieldColors::muted);
    line->addWidget(m_verdictIcon, 0, Qt::AlignTop);
    m_verdictText = plainLabel(QString(), 14, QFont::DemiBold, {}, true);
    m_verdictText->setObjectName(QStringLiteral("verdictText"));
    // Plain text, because a QLabel otherwise guesses the format and would render markup that
    // arrives in a host name.
    m_verdictText->setTextFormat(Qt::PlainText);
    line->addWidget(m_verdictText, 1);
    result->addLayout(line);
    m_reason = muted();
    m_reason->setTextFormat(Qt::PlainText);
    result->addWidget(m_reason);
    m_trust = new CardButton(CardButtonLook::text, QStringLiteral("I trust this site"));
    m_trust->setObjectName(QStringLiteral("trustSite"));
    result->addWidget(m_trust, 0, Qt::AlignRight);
    connect(m_trust, &QPushButton::clicked, this, [this] { spawn(trust(), QStringLiteral("link checker")); });
    addBelow(m_result);
    // The block stays hidden until setVerdict() gets a verdict to fill it with.
    m_result->hide();
}

QCoro::Task<> LinkCheckerPanel::check() {
    if (m_busy)
        co_return;
    const QString text = m_field->text().trimmed();
    // A problem found here ends the check before any request. The verdict is dropped too, since it
    // belonged to an earlier link and would seem to judge the text now in the field.
    if (const std::optional<QString> problem = linkProblem(text)) {
        m_field->setError(*problem);
        setVerdict(std::nullopt);
        co_return;
    }
    setBusy(true);
    m_field->setError(QString());
    try {
        UrlVerdict verdict = co_await alive(this, m_client->checkUrl(text));
        setVerdict(std::move(verdict));
    } catch (const EngineException& e) {
        showToast(window(), e.message(), ToastKind::error);
    }
    setBusy(false);
    emit checked();
}

QCoro::Task<> LinkCheckerPanel::trust() {
    if (!m_verdict || m_verdict->host.isEmpty() || m_busy)
        co_return;
    // A copy, because m_verdict can change during the awaits below, while the question and the
    // request must name the same host.
    const QString host = m_verdict->host;
    setBusy(true);
    // The request names the host the engine judged; the question names it as the verdict does.
    auto asking =
        confirm(window(), QStringLiteral("Trust ") + shownHost(host) + QStringLiteral("?"),
                QStringLiteral("Talvix will stop blocking this site."), QStringLiteral("Trust it"), true);
    const bool yes = co_await alive(this, std::move(asking));
    if (!yes) {
        setBusy(false);
        co_return;
    }
    bool allowed = false;
    try {
        co_await alive(this, m_client->allowSite(host));
        // Reached only when the request did not throw, so a refused site keeps its verdict and
        // m_onAllowed is not called.
        allowed = true;
    } catch (const EngineException& e) {
        showToast(window(), e.message(), ToastKind::error);
    }
    // Busy ends before the callback runs, so whatever m_onAllowed starts finds the panel usable
    // again.
    setBusy(false);
    if (allowed) {
        setVerdict(std::nullopt);
        if (m_onAllowed)
            m_onAllowed();
    }
    emit trusted();
}

// Stores the verdict first and reads everything from the stored copy. No verdict hides the whole
// block, so stale texts inside it do not matter.
void LinkCheckerPanel::setVerdict(std::optional<UrlVerdict> verdict) {
    m_verdict = std::move(verdict);
    if (!m_verdict) {
        m_result->hide();
        return;
    }
    const VerdictLook look = verdictLook(m_verdict->verdict);
    m_verdictIcon->setIcon(look.icon, look.color);
    QString text = look.label;
    // With the host example.com the line is the label, a middle dot and "example.com"; without a
    // host it is the label alone.
    if (!m_verdict->host.isEmpty())
        text += QStringLiteral("  ·  ") + shownHost(m_verdict->host);
    m_verdictText->setText(text);
    followThemeColour(m_verdictText, look.color);
    m_reason->setText(m_verdict->reason);
    m_reason->setVisible(!m_verdict->reason.isEmpty());
    // Trusting needs a host to send, so a verdict without one hides the button even when its look
    // offers trust.
    m_trust->setVisible(look.trust && !m_verdict->host.isEmpty());
    m_result->show();
}

void LinkCheckerPanel::setBusy(bool busy) {
    CheckPanel::setBusy(busy);
    m_trust->setEnabled(!busy);
}

} // namespace talvix::internet
