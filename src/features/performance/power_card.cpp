/*
 * Shows the computer's power plans as a column of radio rows inside one feature card and switches
 * to the plan that is chosen. load() reads the answer from the engine and hands it to rebuild(),
 * which reuses the rows already there. A tap or key on a row goes to pick(), which queues it, then
 * to set(), which sends it and calls load() again, so the active mark moves when the engine's new
 * answer arrives. Overlapping reads are told apart by a running number, and ReadAgain repeats a
 * read that failed.
 */
#include "features/performance/power_card.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "features/performance/performance_parts.h"
#include "kit/app_theme.h"
#include "kit/could_not_show.h"
#include "kit/engine_poll.h"
#include "kit/feature_card.h"
#include "kit/focus_ring.h"
#include "kit/spinner.h"
#include "kit/tab_order.h"
#include "kit/toast.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace talvix {

using namespace performance;

namespace {

// One plan: a radio mark, the name and description, and for the hidden plan a note at the end.
// The active row is tinted and takes no taps. Given another plan in place after a read.
class PlanRow : public QWidget {
public:
    // Builds an empty row; set() fills it and may be called again later with another plan. The tap
    // callback is given once, so it receives whichever plan the row holds at that moment.
    explicit PlanRow(std::function<void(const PowerPlan&)> onTap) : m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("planRow"));
        // A plan is chosen from the keyboard as by a tap: Tab to it, Space or Enter.
        setFocusPolicy(Qt::StrongFocus);
        focus_ring::setRadius(this, 12);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        // An empty widget that reserves 20 by 20 px in the layout. The mark itself is drawn by
        // paintEvent() at this widget's place.
        m_radio = new QWidget;
        m_radio->setFixedSize(20, 20);
        row->addWidget(m_radio, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_name = brandLabel(QString(), 500, 14.5);
        m_name->setObjectName(QStringLiteral("planName"));
        texts->addWidget(m_name);
        m_description = textLabel(QString(), 12, 400, &ShieldColors::muted, true);
        texts->addWidget(m_description);
        row->addLayout(texts, 1);
        m_note =
            textLabel(QStringLiteral("Hidden by Windows; Talvix adds it"), 11.5, 500, &ShieldColors::muted);
        m_note->setObjectName(QStringLiteral("hiddenNote"));
        row->addWidget(m_note, 0, Qt::AlignVCenter);
        // The background and the mark take their colours from the theme while painting, so a theme
        // change needs a repaint and nothing else.
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }
    // Everything that depends on the plan is set here, including what a former plan may have left
    // behind: a missing or empty description clears and hides its label, and the note follows
    // `extra`.
    void set(const PowerPlan& plan) {
        m_plan = plan;
        setProperty("guid", plan.guid);
        setAccessibleName(plan.name);
        setCursor(plan.active ? Qt::ArrowCursor : Qt::PointingHandCursor);
        m_name->setText(plan.name);
        m_name->setFont(AppTheme::brand(plan.active ? 700 : 500, {.size = 14.5}).font);
        const bool described = plan.description && !plan.description->isEmpty();
        m_description->setText(described ? *plan.description : QString());
        m_description->setVisible(described);
        m_note->setVisible(plan.extra);
        update();
    }
    bool active() const { return m_plan.active; }

protected:
    // Draws the row's tint and radio mark from m_plan, so set() has to end with update() for a new
    // active state to show.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ShieldColors& c = shield();
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, m_plan.active ? withAlpha(c.brand, 0.10) : c.panel);
        // The 20 px square is drawn in by 1.5 px on each side, to a 17 px circle, so the 2 px pen,
        // which reaches 1 px outside the outline, is not cut off. The active dot lies 4 px further
        // in and is 9 px wide.
        const QRectF mark = QRectF(m_radio->geometry()).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setPen(QPen(m_plan.active ? c.brand : c.muted, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mark);
        if (m_plan.active) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.brand);
            p.drawEllipse(mark.adjusted(4, 4, -4, -4));
        }
    }
    // Acts on release, and the pointer must still be inside the row: pressing, dragging off and
    // letting go picks nothing.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!m_plan.active && event->button() == Qt::LeftButton &&
            rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap(m_plan);
    }
    // Keys other than Space and Enter go on to QWidget, which lets them travel up to the parent.
    // On the active row Space and Enter are taken but do nothing.
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) {
            QWidget::keyPressEvent(event);
            return;
        }
        if (!m_plan.active && m_onTap)
            m_onTap(m_plan);
    }

private:
    std::function<void(const PowerPlan&)> m_onTap;
    PowerPlan m_plan;
    QWidget* m_radio;
    QLabel* m_name;
    QLabel* m_description;
    QLabel* m_note;
};

} // namespace

// Puts the card together with placeholder texts and a progress bar, then starts the first read.
// The title and description are those for a desktop PC that is not a Mac until rebuild() knows
// better.
PowerCard::PowerCard(EngineClient* client, QWidget* parent) : QWidget(parent), m_client(client) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    m_reading = new LinearProgress(3);
    bodyLayout->addWidget(m_reading);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    bodyLayout->addWidget(m_rows);
    // Hidden until the first readable answer; rebuild() then swaps the progress bar for the rows.
    m_rows->hide();
    FeatureCardOptions options;
    options.body = body;
    options.status = powerStatus(std::nullopt);
    options.statusColor = shield().safe;
    m_card =
        new FeatureCard(QStringLiteral("bolt"), powerTitle(false), powerDescription(false, false), options);
    layout->addWidget(m_card);
    // Must exist before the first load() below, which reports its success or failure to it.
    m_readAgain = new ReadAgain(
        *m_client, [this] { spawn(load(), QStringLiteral("power plans")); }, this);
    spawn(load(), QStringLiteral("power plans"));
}

PowerCard::~PowerCard() = default;

// Reads the plans and shows them. Several reads may be under way at once, for example a repeated
// read and the one after a switch.
QCoro::Task<> PowerCard::load() {
    const int seq = ++m_loadsStarted;
    try {
        const QJsonObject answer = co_await alive(this, m_client->powerPlans());
        // An answer older than the one on screen is dropped. If reads 1 and 2 overlap and 2
        // answers first, m_newestApplied is 2 and the late answer 1 is ignored, as 1 < 2.
        if (seq < m_newestApplied)
            co_return;
        m_newestApplied = seq;
        m_readAgain->succeeded();
        try {
            m_power = PowerAnswer::fromJson(answer);
        } catch (const ModelError& e) {
            // Shown as the couldn't-show notice in the card's place.
            layout()->removeWidget(m_card);
            m_card->hide();
            m_card->deleteLater();
            m_card = nullptr;
            layout()->addWidget(buildOrNotice([&]() -> QWidget* { throw e; }));
            co_return;
        }
        rebuild();
        emit loaded();
    } catch (const EngineException&) {
        // Silent: the card keeps what it showed, and reads again once the engine answers.
        m_readAgain->failed();
    }
}

// Brings the card in line with m_power. It needs both the card and an answer, and returns at once
// when the card has given way to the notice.
void PowerCard::rebuild() {
    if (!m_card || !m_power)
        return;
    const PowerAnswer& power = *m_power;
    m_card->setTitle(powerTitle(power.mac));
    m_card->setDescription(powerDescription(power.mac, power.laptop));
    m_card->setStatus(powerStatus(power));
    m_card->setStatusColor(powerDotWarning(power) ? shield().warning : shield().safe);
    m_reading->hide();
    m_rows->show();
    // In place: the rows stay where the user is looking and pointing.
    const QList<PowerPlan> plans = powerRows(power);
    // Surplus rows go from the end, so the first ones keep their place. takeAt() hands over the
    // layout item, which is deleted here, while the widget is hidden at once because deleteLater()
    // waits for the event loop.
    while (m_rowsLayout->count() > plans.size()) {
        QLayoutItem* item = m_rowsLayout->takeAt(m_rowsLayout->count() - 1);
        if (QWidget* gone = item->widget()) {
            gone->hide();
            gone->deleteLater();
        }
        delete item;
    }
    // Noted before the loop below, after which the counts are equal. With 3 rows and 4 plans it is
    // true and one row is made.
    const bool made = m_rowsLayout->count() < plans.size();
    while (m_rowsLayout->count() < plans.size())
        m_rowsLayout->addWidget(new PlanRow([this](const PowerPlan& plan) {
            // pick() takes its strings by value, so the coroutine keeps its own guid and name even
            // if this row is given another plan while the switch is running.
            spawn(pick(plan.guid, plan.name), QStringLiteral("power plans"));
        }));
    QList<QWidget*> rows;
    for (qsizetype i = 0; i < plans.size(); ++i) {
        // The cast holds because PlanRow is the one kind of widget added to this layout.
        auto* row = static_cast<PlanRow*>(m_rowsLayout->itemAt(int(i))->widget());
        row->set(plans[i]);
        rows.append(row);
    }
    // Rows made after the window was shown would come last in the Tab order.
    if (made)
        placeInTabOrder(m_rows, rows);
}

// Picks go to the engine one after another, so the plan picked last is the one that stays.
QCoro::Task<> PowerCard::pick(QString guid, QString name) {
    // There is a single waiting place, and a newer pick overwrites it. While A is being sent,
    // tapping B and then C leaves C waiting: the engine gets A and then C, and B is skipped.
    m_nextPick = std::pair(guid, name);
    if (m_switching)
        co_return;
    m_switching = true;
    while (m_nextPick) {
        const std::pair<QString, QString> next = *m_nextPick;
        // Emptied before the await, so a pick that arrives during the switch is kept for the next
        // round instead of being wiped afterwards.
        m_nextPick.reset();
        // set() handles engine errors itself, so a failed switch does not end the loop and a
        // waiting pick still gets its turn.
        co_await alive(this, set(next.first, next.second));
    }
    m_switching = false;
}

// Sends one switch and tells the user how it went. Both pointers are taken before the first await,
// as the card or its window may be gone when the engine answers.
QCoro::Task<> PowerCard::set(QString guid, QString name) {
    QPointer self(this);
    QPointer<QWidget> context(window());
    try {
        co_await m_client->setPowerPlan(guid);
        if (context)
            showToast(context, QStringLiteral("Switched to ") + name + QLatin1Char('.'));
        // The toast goes out also once the card is gone; the reload only while it lives.
        if (!self)
            co_return;
        // load() swallows its own engine errors, so switched() also goes out when the switch
        // worked but the read after it failed. A refused switch ends in the catch below, with
        // neither a reload nor the signal.
        co_await alive(this, load());
        emit switched();
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
}

} // namespace talvix
