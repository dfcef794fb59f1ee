/*
 * Asks the engine for its security checks and shows them as one panel, issues first and the
 * settings that are fine behind a toggle. An answer is kept both raw, to notice when a reload
 * brings nothing new, and parsed, to build the panel from. The widgets hold no state of their own:
 * a load, a fix or the toggle changes members and then rebuilds the whole panel. Loads and fixes
 * are coroutines that can outlive the card, so they check a QPointer after a wait before touching
 * it again.
 */
#include "features/dashboard/advisor_card.h"

#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "kit/app_theme.h"
#include "kit/card_action.h"
#include "kit/card_button.h"
#include "kit/drop_content.h"
#include "kit/engine_poll.h"
#include "kit/glass_panel.h"
#include "kit/icon_view.h"
#include "kit/plain_label.h"
#include "kit/shadow.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>

namespace talvix {

namespace {

using dashboard::AdvisorCheck;
using dashboard::CheckSeverity;

// Colours are theme roles, so the card follows a theme switch without being built again.
QColor ShieldColors::*severityRole(const AdvisorCheck& check) {
    // Gives a pointer to a member of the palette rather than a colour; a severity that is neither
    // danger nor info gets the warning role.
    if (check.severity == CheckSeverity::danger)
        return &ShieldColors::danger;
    if (check.severity == CheckSeverity::info)
        return &ShieldColors::accent;
    return &ShieldColors::warning;
}

} // namespace

AdvisorCard::AdvisorCard(EngineClient* client, QWidget* parent)
    : QWidget(parent), m_client(client), m_layout(new QVBoxLayout(this)) {
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Made before the first load starts, because load() reports its success or failure to it.
    m_retry = new ReadAgain(
        *client,
        [this] {
            // Tested again when the retry fires, since a load started elsewhere may have brought
            // the data by then.
            if (!m_data)
                spawn(load(), QStringLiteral("advisor"));
        },
        this, kRetryMs);
    spawn(load(), QStringLiteral("advisor"));
}

AdvisorCard::~AdvisorCard() = default;

void AdvisorCard::setDelaysForTests(int retryMs, int reloadAfterFixMs) {
    // A fix copies the reload delay when it starts, so a new value reaches only fixes started
    // later.
    m_retry->retryPoll().setInterval(retryMs);
    m_reloadAfterFixMs = reloadAfterFixMs;
}

// False until a first answer has arrived, and after an answer that says the advisor isn't
// supported; rebuild() then leaves the card empty.
bool AdvisorCard::shown() const {
    return m_read && m_read->supported;
}

QString AdvisorCard::summary() const {
    return m_read ? m_read->summary() : QString();
}

QString AdvisorCard::fixMessage(const QJsonObject& check, const QJsonObject& answer) {
    return dashboard::fixMessage(AdvisorCheck::fromJson(check), dashboard::fixNeedsRestart(answer));
}

QCoro::Task<> AdvisorCard::load() {
    QPointer self(this);
    // Numbers the loads in the order they start. If loads 1 and 2 overlap and 2 answers first,
    // m_newestApplied becomes 2 and the late answer of 1 is dropped, without a signal. If 1
    // answers first, both are applied in turn.
    const int seq = ++m_loadsStarted;
    try {
        QJsonObject data = co_await m_client->advisor();
        if (!self)
            co_return;
        // Overlapping loads: only the newest answer counts.
        if (seq < m_newestApplied)
            co_return;
        m_newestApplied = seq;
        m_retry->succeeded();
        // Compared before m_data is overwritten, and parsed before data is moved from, so the
        // order of these lines matters. An equal answer leaves the widgets in place.
        const bool same = m_data && *m_data == data;
        m_read = dashboard::AdvisorAnswer::fromJson(data);
        m_data = std::move(data);
        if (!same)
            rebuild();
        emit loaded();
    } catch (const EngineException&) {
        if (!self)
            co_return;
        emit loadFailed();
        // Until a first answer, tried again quietly (never while the engine is known to be
        // down, and at once when it answers); a failed reload keeps the data.
        if (!m_data)
            m_retry->failed();
    }
}

// Takes the check by value: the rebuild below drops the row whose button started this, and the
// coroutine still needs the check afterwards.
QCoro::Task<> AdvisorCard::fix(AdvisorCheck check) {
    QPointer self(this);
    const QString key = check.key;
    // Marked before the rebuild, which reads m_fixing to give the row's button its spinner.
    m_fixing.insert(key);
    rebuild();
    // The window is held apart from the card, so the toast can still appear when the card is gone
    // but its window isn't.
    QPointer<QWidget> context(window());
    const int reloadMs = m_reloadAfterFixMs; // read now: the card may be gone once the fix answers
    // Built first: the callbacks must not be temporaries of the co_await itself.
    auto running = runCardAction(
        this, context,
        [this, self, context, check, key, reloadMs]() -> QCoro::Task<> {
            // From this wait on the card may be destroyed, so the code below uses the captured
            // copies and touches the card only after testing self.
            const QJsonObject answer = co_await m_client->fixAdvisor(key);
            if (context)
                showToast(context, dashboard::fixMessage(check, dashboard::fixNeedsRestart(answer)),
                          ToastKind::success, QStringLiteral("Fixed"));
            // The card can also go during this pause, which is why self is tested after it and not
            // before.
            co_await QCoro::sleepFor(std::chrono::milliseconds(reloadMs));
            if (self)
                co_await load();
        },
        [this, key] {
            // The rebuild is needed even after a reload, because load() skips its own when the
            // answer is unchanged and the spinner would then stay.
            m_fixing.remove(key);
            rebuild();
            emit fixEnded();
        });
    co_await std::move(running);
}

// Drops the old panel and builds a new one from m_read, m_fixing and m_showFine. Whatever must
// survive a reload has to live in such members, not in the widgets.
void AdvisorCard::rebuild() {
    dropContent(m_layout, m_content);
    if (!shown())
        return;
    QList<AdvisorCheck> issues;
    QList<AdvisorCheck> fine;
    // Splits the checks in two, each part keeping the order of the answer.
    for (const AdvisorCheck& check : std::as_const(m_read->checks))
        (check.ok ? fine : issues) << check;
    bool danger = false;
    for (const AdvisorCheck& check : issues)
        danger = danger || check.severity == CheckSeverity::danger;
    // One danger issue is enough to colour the headline as danger. Any other issue gives warning,
    // so a lone info issue has a warning headline over a row in the accent colour; with no issues
    // it is safe.
    QColor ShieldColors::*headline = danger              ? &ShieldColors::danger
                                     : !issues.isEmpty() ? &ShieldColors::warning
                                                         : &ShieldColors::safe;

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    auto* tile = new IconSquare(
        44, 14, issues.isEmpty() ? QStringLiteral("verified_user") : QStringLiteral("security"), 24);
    tile->setObjectName(QStringLiteral("headlineTile"));
    tile->setLook(headline, 0.14, headline);
    header->addWidget(tile);
    header->addSpacing(14);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = brandTitle(QStringLiteral("Security advisor"), 18, 650);
    titles->addWidget(title);
    QLabel* summaryLabel = themedLabel(summary(), 13.5, 400, headline, true);
    summaryLabel->setObjectName(QStringLiteral("summary"));
    titles->addWidget(summaryLabel);
    header->addLayout(titles, 1);
    QToolButton* again = cardIconButton(QStringLiteral("refresh"), QStringLiteral("Check again"), 20);
    again->setObjectName(QStringLiteral("checkAgain"));
    connect(again, &QToolButton::clicked, this, [this] { spawn(load(), QStringLiteral("advisor")); });
    header->addWidget(again, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addSpacing(12);

    for (const AdvisorCheck& check : issues)
        column->addWidget(row(check, false));
    if (!fine.isEmpty()) {
        // One setting reads "1 setting is fine", three read "3 settings are fine"; once the rows
        // are open the text offers to hide them.
        const QString toggleText = m_showFine ? QStringLiteral("Hide what's fine")
                                              : QStringLiteral("%1 %2 fine")
                                                    .arg(fine.size())
                                                    .arg(fine.size() == 1 ? QStringLiteral("setting is")
                                                                          : QStringLiteral("settings are"));
        auto* toggle =
            new CardButton(CardButtonLook::text, toggleText,
                           m_showFine ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
        toggle->setObjectName(QStringLiteral("fineToggle"));
        // The choice is kept in the card, so the rows stay open or closed through later reloads.
        connect(toggle, &QPushButton::clicked, this, [this] {
            m_showFine = !m_showFine;
            rebuild();
        });
        column->addWidget(toggle, 0, Qt::AlignLeft);
        if (m_showFine)
            for (const AdvisorCheck& check : fine)
                column->addWidget(row(check, true));
    }
    // Remembered so that the next rebuild can take this panel out again.
    m_content = new GlassPanel(body, QMargins(26, 22, 26, 16));
    m_layout->addWidget(m_content);
}

// Builds one line of the panel. A fine check gets just its title in the safe colour; an issue adds
// its detail and, where there is one, a fix button.
QWidget* AdvisorCard::row(const AdvisorCheck& check, bool fine) {
    QColor ShieldColors::*color = fine ? &ShieldColors::safe : severityRole(check);
    auto* rowWidget = new QWidget;
    rowWidget->setObjectName(fine ? QStringLiteral("fineRow") : QStringLiteral("issueRow"));
    auto* layout = new QHBoxLayout(rowWidget);
    layout->setContentsMargins(0, 7, 0, 7);
    layout->setSpacing(0);
    auto* icon = new IconView(fine ? QStringLiteral("check_circle") : QStringLiteral("error"), 22, color,
                              IconStyle::Filled);
    icon->setObjectName(QStringLiteral("rowIcon"));
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(check.title, 14, 700, {}, true));
    if (!fine) {
        QLabel* detail = themedLabel(check.detail, 12.5, 400, &ShieldColors::muted, true);
        setLineHeight(detail, 1.4);
        texts->addWidget(detail);
    }
    layout->addLayout(texts, 1);
    // The fix's own text is the button's label, so a check without it gets no button.
    if (!fine && check.fix) {
        // Looked up by key on every build, so a reload that rebuilds the panel during a fix shows
        // that row as still running.
        const bool running = m_fixing.contains(check.key);
        layout->addSpacing(12);
        auto* button = new CardButton(CardButtonLook::tonal, *check.fix,
                                      check.admin ? QStringLiteral("shield") : QStringLiteral("build"));
        button->setObjectName(QStringLiteral("fix"));
        button->setIconSizes(16, 14);
        // While the fix runs, a spinner in the icon's place and no press.
        button->setBusy(running);
        // The lambda keeps its own copy of the check, since the reference passed in is to a list
        // local to rebuild().
        connect(button, &QPushButton::clicked, this,
                [this, check] { spawn(fix(check), QStringLiteral("advisor")); });
        layout->addWidget(button, 0, Qt::AlignTop);
    }
    return rowWidget;
}

} // namespace talvix
