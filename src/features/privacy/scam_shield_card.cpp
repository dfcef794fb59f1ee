/*
 * Takes a pasted message, has the engine client check it and shows the verdict below the field.
 * check() validates the text, waits for the answer and passes it to setAnswer, which rebuilds the
 * verdict box and switches the card's status line. m_answer decides which of the two is shown: the
 * waiting status without an answer, the verdict with one. m_busy spans the wait and turns away a
 * second check in the meantime.
 */
#include "features/privacy/scam_shield_card.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/validation.h"
#include "features/privacy/privacy_parts.h"
#include "features/privacy/privacy_texts.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/entrance_fade.h"
#include "kit/entry_field.h"
#include "kit/feature_card.h"
#include "kit/flow_layout.h"
#include "kit/icon_view.h"
#include "kit/pill_label.h"
#include "kit/plain_label.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace talvix {

using namespace privacy;

namespace {

const QString kWaitingStatus = QStringLiteral("Checks SMS, WhatsApp and email messages");

// One answer: its heading, reasons, what was found in the message and the advice, on a box
// tinted with the verdict's colour.
class VerdictView : public QWidget {
public:
    // The answer is read only during construction and just the look is kept for painting, so a
    // view can't be updated: setAnswer builds a new one for each answer.
    explicit VerdictView(const ScamAnswer& answer) : m_look(verdictLook(answer.verdict)) {
        setObjectName(QStringLiteral("verdict"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 14, 16, 16);
        column->setSpacing(8);

        auto* top = new QHBoxLayout;
        top->setSpacing(10);
        top->addWidget(new IconView(m_look.icon, 28, m_look.color), 0, Qt::AlignVCenter);
        QLabel* heading = brandTitle(m_look.heading, 20, 700);
        heading->setObjectName(QStringLiteral("verdictHeading"));
        heading->setWordWrap(true);
        followThemeColour(heading, m_look.color);
        top->addWidget(heading, 1);
        column->addLayout(top);

        // The colour is passed as a function so that the bullet asks for the foreground again
        // whenever it paints.
        for (const QString& reason : answer.reasons)
            column->addWidget(new Bullet(reason, [] { return AppTheme::instance().foreground(); }));

        const ScamTags found = scamTags(answer);
        // Without tags the row is not created at all, so the column leaves no gap for it.
        if (!found.shown.isEmpty()) {
            auto* tags = new QWidget;
            tags->setObjectName(QStringLiteral("tags"));
            auto* flow = new FlowLayout(tags, 6, 6);
            flow->setContentsMargins(0, 2, 0, 2);
            for (const ScamTag& t : found.shown)
                flow->addWidget(tag(t.icon, t.text, t.color));
            // found.more counts only tags in the muted colour, since scamTags never leaves out a
            // dangerous or suspicious link.
            if (found.more > 0) {
                auto* more =
                    new PillLabel(QStringLiteral("+") + QString::number(found.more) + QStringLiteral(" more"),
                                  &ShieldColors::muted);
                more->setObjectName(QStringLiteral("moreTags"));
                more->setTextStyle(12.5, QFont::DemiBold);
                flow->addWidget(more);
            }
            column->addWidget(tags);
        }

        column->addSpacing(2);
        column->addWidget(plainLabel(QStringLiteral("What to do"), 14, QFont::Bold));
        for (const QString& advice : answer.advice) {
            column->addWidget(
                new Bullet(advice, [] { return withAlpha(AppTheme::instance().foreground(), 0.85); }));
        }
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 16, 16);
        // m_look.color is a pointer to a member, resolved against the current theme here; the
        // update() connected in the constructor is enough to recolour the box.
        p.fillPath(box, withAlpha(shield().*m_look.color, 0.10));
    }

private:
    static PillLabel* tag(const QString& icon, const QString& text, ColorRole color) {
        auto* pill = new PillLabel(text, color);
        pill->setIcon(icon, 14);
        pill->setTextStyle(12.5, QFont::DemiBold);
        return pill;
    }

    VerdictLook m_look;
};

} // namespace

ScamShieldCard::ScamShieldCard(EngineClient* client, QWidget* parent) : QWidget(parent), m_client(client) {
    auto* body = new QWidget;
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(12);
    m_entry = new EntryField(QStringLiteral("Paste the message here…"), 3, 8);
    m_entry->setObjectName(QStringLiteral("message"));
    m_body->addWidget(m_entry);

    m_checkButton =
        new CardButton(CardButtonLook::filled, QStringLiteral("Check message"), QStringLiteral("search"));
    connect(m_checkButton, &QPushButton::clicked, this,
            [this] { spawn(check(), QStringLiteral("scam shield")); });
    m_clearButton = new CardButton(CardButtonLook::text, QStringLiteral("Clear"));
    m_clearButton->hide();
    connect(m_clearButton, &QPushButton::clicked, this, [this] {
        m_entry->clear();
        setAnswer(std::nullopt);
    });
    connect(m_entry, &EntryField::edited, this, &ScamShieldCard::syncClear);

    FeatureCardOptions options;
    options.body = body;
    options.actions = {m_checkButton, m_clearButton};
    options.status = kWaitingStatus;
    // This is a plain colour, not a role, so it goes stale on a theme change and is set again by
    // the handler below.
    options.statusColor = shield().accent;
    m_card = new FeatureCard(
        QStringLiteral("feedback"), QStringLiteral("Scam Shield"),
        QStringLiteral("Got a message about KYC, an electricity bill, a parcel, a prize, a job "
                       "or the police? Paste it here. Talvix checks the wording, every link, "
                       "phone number and UPI ID, and tells you if it is a scam. The message "
                       "stays on this PC."),
        options);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    setProperty("talvixShadowPassThrough", true); // the card's shadow paints as if we were not here
    // With an answer there is no status line to recolour. setAnswer sets the accent again when the
    // line comes back, which covers theme changes skipped here.
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        if (!m_answer)
            m_card->setStatusColor(shield().accent);
    });
}

ScamShieldCard::~ScamShieldCard() = default;

// checked() is emitted once the engine was asked, whether it answered or failed with an
// EngineException. A call that ends early, because a check is running or the message has a
// problem, does not emit it.
QCoro::Task<> ScamShieldCard::check() {
    if (m_busy)
        co_return;
    // Read once before the wait, so edits made while the engine works don't change what is
    // checked.
    const QString text = m_entry->text();
    if (const std::optional<QString> problem = messageProblem(text)) {
        m_entry->setError(*problem);
        // The old verdict goes too, or it would stand under a message it was not made for.
        setAnswer(std::nullopt);
        co_return;
    }
    // Nothing is awaited between the m_busy test and this line, so two calls in a row can't both
    // get past the test.
    setBusy(true);
    try {
        // Sent as typed: the spaces around a message are part of it.
        const QJsonObject answer = co_await alive(this, m_client->checkMessage(text));
        setAnswer(ScamAnswer::fromJson(answer));
    } catch (const EngineException& e) {
        // setAnswer was not reached, so an earlier verdict stays. The function then carries on
        // below and frees the button.
        showToast(window(), e.message(), ToastKind::error);
    }
    // Cleared before the signal, so a slot connected to checked() sees busy() as false and can
    // start the next check.
    setBusy(false);
    emit checked();
}

void ScamShieldCard::setAnswer(std::optional<ScamAnswer> answer) {
    m_answer = std::move(answer);
    // A new box for every answer, so its fade plays again, also for the same message.
    if (m_verdict) {
        // removeWidget only takes the box out of the layout; it remains a visible child until it
        // is hidden. The pointer is cleared at once so that verdict() does not return a box
        // waiting for deletion.
        m_body->removeWidget(m_verdict);
        m_verdict->hide();
        m_verdict->deleteLater();
        m_verdict = nullptr;
    }
    if (m_answer) {
        m_verdict = new EntranceFade(new VerdictView(*m_answer));
        m_verdict->setMotion(kFadeMs, 0);
        m_body->addWidget(m_verdict);
        // The verdict's heading takes over from the status line.
        m_card->setStatus(std::nullopt);
    } else {
        m_card->setStatus(kWaitingStatus);
        m_card->setStatusColor(shield().accent);
    }
}

void ScamShieldCard::setBusy(bool busy) {
    // The flag that check() tests and the look of the button change together here, so one can't
    // say busy without the other.
    m_busy = busy;
    m_checkButton->setBusy(busy);
}

void ScamShieldCard::syncClear() {
    const bool shown = !m_entry->isEmpty();
    // Hidden with the focus, Clear would hand it down the page (and scroll there): the message
    // field it just emptied takes it.
    if (!shown && m_clearButton->hasFocus())
        m_entry->setFocus(Qt::OtherFocusReason);
    m_clearButton->setVisible(shown);
}

} // namespace talvix
