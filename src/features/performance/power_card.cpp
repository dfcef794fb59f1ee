#include "features/performance/power_card.h"

#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "features/performance/performance_parts.h"
#include "kit/app_theme.h"
#include "kit/could_not_show.h"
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
// The active row is tinted and takes no taps.
class PlanRow : public QWidget {
public:
    PlanRow(const PowerPlan& plan, std::function<void()> onTap)
        : m_active(plan.active), m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("planRow"));
        setProperty("guid", plan.guid);
        // A plan is chosen from the keyboard as by a tap: Tab to it, Space or Enter.
        setFocusPolicy(Qt::StrongFocus);
        focus_ring::setRadius(this, 12);
        setAccessibleName(plan.name);
        if (!m_active)
            setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        m_radio = new QWidget;
        m_radio->setFixedSize(20, 20);
        row->addWidget(m_radio, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* name = brandLabel(plan.name, plan.active ? 700 : 500, 14.5);
        name->setObjectName(QStringLiteral("planName"));
        texts->addWidget(name);
        if (plan.description && !plan.description->isEmpty())
            texts->addWidget(textLabel(*plan.description, 12, 400, &ShieldColors::muted, true));
        row->addLayout(texts, 1);
        if (plan.extra) {
            QLabel* note = textLabel(QStringLiteral("Hidden by Windows; Talvix adds it"), 11.5, 500,
                                     &ShieldColors::muted);
            note->setObjectName(QStringLiteral("hiddenNote"));
            row->addWidget(note, 0, Qt::AlignVCenter);
        }
        m_radio->installEventFilter(this);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }
    bool active() const { return m_active; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ShieldColors& c = shield();
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, m_active ? withAlpha(c.brand, 0.10) : c.panel);
        const QRectF mark = QRectF(m_radio->geometry()).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setPen(QPen(m_active ? c.brand : c.muted, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mark);
        if (m_active) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.brand);
            p.drawEllipse(mark.adjusted(4, 4, -4, -4));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!m_active && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_onTap)
            m_onTap();
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) {
            QWidget::keyPressEvent(event);
            return;
        }
        if (!m_active && m_onTap) {
            const std::function<void()> onTap = m_onTap; // the rows are built again after it
            onTap();
        }
    }

private:
    bool m_active;
    std::function<void()> m_onTap;
    QWidget* m_radio;
};

} // namespace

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
    m_rows->hide();
    FeatureCardOptions options;
    options.body = body;
    options.status = powerStatus(std::nullopt);
    options.statusColor = shield().safe;
    m_card =
        new FeatureCard(QStringLiteral("bolt"), powerTitle(false), powerDescription(false, false), options);
    layout->addWidget(m_card);
    spawn(load(), QStringLiteral("power plans"));
}

PowerCard::~PowerCard() = default;

QCoro::Task<> PowerCard::load() {
    QPointer self(this);
    const int seq = ++m_loadsStarted;
    try {
        const QJsonObject answer = co_await m_client->powerPlans();
        if (!self || seq < m_newestApplied)
            co_return;
        m_newestApplied = seq;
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
        // Silent: the card keeps what it showed.
    }
}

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
    // The rows are made again: the focus on one stays at its place in the list (deleted, the row
    // would pass it down the page, which scrolls there), and the new rows take their place in the
    // Tab order, not the window's end.
    QWidget* focused = QApplication::focusWidget();
    int focusedAt = -1;
    for (int i = 0; focused && i < m_rowsLayout->count(); ++i) {
        QWidget* row = m_rowsLayout->itemAt(i)->widget();
        if (row && (row == focused || row->isAncestorOf(focused)))
            focusedAt = i;
    }
    if (focusedAt >= 0)
        m_rows->setFocus(Qt::OtherFocusReason);
    clearRows(m_rowsLayout);
    QList<QWidget*> rows;
    for (const PowerPlan& p : powerRows(power)) {
        rows.append(plan(p));
        m_rowsLayout->addWidget(rows.last());
    }
    placeInTabOrder(m_rows, rows);
    if (focusedAt >= 0 && !rows.isEmpty())
        rows[std::min<qsizetype>(focusedAt, rows.size() - 1)]->setFocus(Qt::OtherFocusReason);
}

QWidget* PowerCard::plan(const PowerPlan& plan) {
    return new PlanRow(plan, [this, guid = plan.guid, name = plan.name] {
        spawn(set(guid, name), QStringLiteral("power plans"));
    });
}

QCoro::Task<> PowerCard::set(QString guid, QString name) {
    QPointer self(this);
    QPointer<QWidget> context(window());
    try {
        co_await m_client->setPowerPlan(guid);
        if (context)
            showToast(context, QStringLiteral("Switched to ") + name + QLatin1Char('.'));
        if (!self)
            co_return;
        co_await load();
        if (self)
            emit switched();
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
}

} // namespace talvix
