#include "features/dashboard/advisor_card.h"

#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/engine/json_read.h"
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
#include <QJsonArray>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>

namespace talvix {

namespace {

bool isFine(const QJsonObject& check) {
    return check.value("ok") == QJsonValue(true);
}

// Colours are theme roles, so the card follows a theme switch without being built again.
QColor ShieldColors::*severityRole(const QJsonObject& check) {
    const QString severity = check.value("severity").toString();
    if (severity == QLatin1String("danger"))
        return &ShieldColors::danger;
    if (severity == QLatin1String("info"))
        return &ShieldColors::accent;
    return &ShieldColors::warning;
}

QList<QJsonObject> checksOf(const QJsonObject& data) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : data.value("checks").toArray())
        out << v.toObject();
    return out;
}

} // namespace

AdvisorCard::AdvisorCard(EngineClient* client, QWidget* parent)
    : QWidget(parent), m_client(client), m_layout(new QVBoxLayout(this)) {
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_retry = new ReadAgain(
        *client,
        [this] {
            if (!m_data)
                spawn(load(), QStringLiteral("advisor"));
        },
        this, kRetryMs);
    spawn(load(), QStringLiteral("advisor"));
}

AdvisorCard::~AdvisorCard() = default;

void AdvisorCard::setDelaysForTests(int retryMs, int reloadAfterFixMs) {
    m_retry->retryPoll().setInterval(retryMs);
    m_reloadAfterFixMs = reloadAfterFixMs;
}

bool AdvisorCard::shown() const {
    return m_data && m_data->value("supported") != QJsonValue(false);
}

QString AdvisorCard::summary() const {
    if (!m_data)
        return {};
    qsizetype issues = 0;
    for (const QJsonObject& check : checksOf(*m_data))
        issues += isFine(check) ? 0 : 1;
    if (issues == 0)
        return QStringLiteral("Your Windows settings are secure.");
    return QStringLiteral("%1 Windows %2 your PC open.")
        .arg(issues)
        .arg(issues == 1 ? QStringLiteral("setting leaves") : QStringLiteral("settings leave"));
}

QString AdvisorCard::fixMessage(const QJsonObject& check, const QJsonObject& answer) {
    if (answer.value("restart") == QJsonValue(true))
        return QStringLiteral("Done. Restart your PC to finish.");
    if (check.value("admin") == QJsonValue(true))
        return QStringLiteral("Done once you said yes to Windows.");
    if (check.value("fix") == QJsonValue(QStringLiteral("Open settings")))
        return QStringLiteral("System Settings is open on the right page. Come back when you're done.");
    return QStringLiteral("Done.");
}

QCoro::Task<> AdvisorCard::load() {
    QPointer self(this);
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
        const bool same = m_data && *m_data == data;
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

QCoro::Task<> AdvisorCard::fix(QJsonObject check) {
    QPointer self(this);
    const QString key = textForm(check.value("key"));
    m_fixing.insert(key);
    rebuild();
    QPointer<QWidget> context(window());
    const int reloadMs = m_reloadAfterFixMs; // read now: the card may be gone once the fix answers
    // Built first: the callbacks must not be temporaries of the co_await itself.
    auto running = runCardAction(
        this, context,
        [this, self, context, check, key, reloadMs]() -> QCoro::Task<> {
            const QJsonObject answer = co_await m_client->fixAdvisor(key);
            if (context)
                showToast(context, fixMessage(check, answer), ToastKind::success, QStringLiteral("Fixed"));
            co_await QCoro::sleepFor(std::chrono::milliseconds(reloadMs));
            if (self)
                co_await load();
        },
        [this, key] {
            m_fixing.remove(key);
            rebuild();
            emit fixEnded();
        });
    co_await std::move(running);
}

void AdvisorCard::rebuild() {
    dropContent(m_layout, m_content);
    if (!shown())
        return;
    QList<QJsonObject> issues;
    QList<QJsonObject> fine;
    for (const QJsonObject& check : checksOf(*m_data))
        (isFine(check) ? fine : issues) << check;
    bool danger = false;
    for (const QJsonObject& check : issues)
        danger = danger || check.value("severity") == QJsonValue(QStringLiteral("danger"));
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

    for (const QJsonObject& check : issues)
        column->addWidget(row(check, false));
    if (!fine.isEmpty()) {
        const QString toggleText = m_showFine ? QStringLiteral("Hide what's fine")
                                              : QStringLiteral("%1 %2 fine")
                                                    .arg(fine.size())
                                                    .arg(fine.size() == 1 ? QStringLiteral("setting is")
                                                                          : QStringLiteral("settings are"));
        auto* toggle =
            new CardButton(CardButtonLook::text, toggleText,
                           m_showFine ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
        toggle->setObjectName(QStringLiteral("fineToggle"));
        connect(toggle, &QPushButton::clicked, this, [this] {
            m_showFine = !m_showFine;
            rebuild();
        });
        column->addWidget(toggle, 0, Qt::AlignLeft);
        if (m_showFine)
            for (const QJsonObject& check : fine)
                column->addWidget(row(check, true));
    }
    m_content = new GlassPanel(body, QMargins(26, 22, 26, 16));
    m_layout->addWidget(m_content);
}

QWidget* AdvisorCard::row(const QJsonObject& check, bool fine) {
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
    texts->addWidget(plainLabel(textForm(check.value("title")), 14, 700, {}, true));
    if (!fine) {
        QLabel* detail = themedLabel(textForm(check.value("detail")), 12.5, 400, &ShieldColors::muted, true);
        setLineHeight(detail, 1.4);
        texts->addWidget(detail);
    }
    layout->addLayout(texts, 1);
    const QJsonValue fixLabel = check.value("fix");
    if (!fine && !fixLabel.isNull() && !fixLabel.isUndefined()) {
        const QString key = textForm(check.value("key"));
        const bool running = m_fixing.contains(key);
        layout->addSpacing(12);
        auto* button = new CardButton(CardButtonLook::tonal, textForm(fixLabel),
                                      check.value("admin") == QJsonValue(true) ? QStringLiteral("shield")
                                                                               : QStringLiteral("build"));
        button->setObjectName(QStringLiteral("fix"));
        button->setIconSizes(16, 14);
        // While the fix runs, a spinner in the icon's place and no press.
        button->setBusy(running);
        connect(button, &QPushButton::clicked, this,
                [this, check] { spawn(fix(check), QStringLiteral("advisor")); });
        layout->addWidget(button, 0, Qt::AlignTop);
    }
    return rowWidget;
}

} // namespace talvix
