#include "kit/entrance_fade.h"

#include "kit/backdrop_cache.h"
#include "kit/curves.h"
#include "kit/motion.h"
#include "kit/shadow.h"
#include "kit/tween.h"

#include <QCoreApplication>
#include <QLayout>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <algorithm>

namespace talvix {

EntranceFade::EntranceFade(QWidget* child, int delayMs, QWidget* parent)
    : QWidget(parent), m_child(child), m_delayMs(delayMs) {
    // Shadows of the child are painted by our parent, as if we were not there.
    setProperty("talvixShadowPassThrough", true);
    setPaintsNothing(this); // but while it enters (the child's picture)
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    connect(&Motion::instance(), &Motion::changed, this, [this] {
        if (m_shown)
            sync();
    });
}

double EntranceFade::eased() const {
    const double total = m_delayMs + m_durationMs;
    const double d = m_delayMs / total;
    const double t = std::clamp((m_value - d) / (1 - d), 0.0, 1.0);
    return curves::outCubic().valueForProgress(t);
}

void EntranceFade::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        sync();
    }
}

void EntranceFade::sync() {
    if (!Motion::instance().animate()) {
        finish();
    } else if (!m_started) {
        begin();
    }
    m_started = true;
}

void EntranceFade::begin() {
    m_value = 0;
    m_entering = true;
    setPaintsNothing(this, false);
    // Nothing of the child shows on the first frames: its picture is taken on the first step
    // that shows it, so the window's first frame does not wait for it.
    m_snapshotStale = true;
    settleLayouts();
    QSizePolicy policy = m_child->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_child->setSizePolicy(policy);
    m_child->hide();
    m_progress = new Tween(m_delayMs + m_durationMs, QEasingCurve(QEasingCurve::Linear), this);
    m_progress->setStartValue(0.0);
    m_progress->setEndValue(1.0);
    connect(m_progress, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_value = v.toDouble();
        if (m_snapshotStale && eased() > 0)
            takeSnapshot();
        update();
    });
    connect(m_progress, &QAbstractAnimation::finished, this, &EntranceFade::finish);
    m_progress->play();
}

void EntranceFade::finish() {
    m_value = 1;
    if (m_progress) {
        m_progress->stop();
        m_progress->deleteLater(); // the entrance costs nothing once done
        m_progress = nullptr;
    }
    if (!m_entering)
        return;
    m_entering = false;
    setPaintsNothing(this);
    m_snapshot = QPixmap();
    m_child->show();
    QSizePolicy policy = m_child->sizePolicy();
    policy.setRetainSizeWhenHidden(false);
    m_child->setSizePolicy(policy);
    update();
}

void EntranceFade::settleLayouts() {
    // A hidden widget gets its move and resize events, and so its children their places, only
    // once shown; the child is settled now as if it were on screen, from the outside in.
    const auto settle = [](QWidget* w) {
        if (w->testAttribute(Qt::WA_PendingMoveEvent)) {
            w->setAttribute(Qt::WA_PendingMoveEvent, false);
            QMoveEvent move(w->pos(), w->pos());
            QCoreApplication::sendEvent(w, &move);
        }
        if (w->testAttribute(Qt::WA_PendingResizeEvent)) {
            w->setAttribute(Qt::WA_PendingResizeEvent, false);
            QResizeEvent resize(w->size(), QSize());
            QCoreApplication::sendEvent(w, &resize);
        }
        if (QLayout* layout = w->layout())
            layout->activate(); // does nothing once active: the resize above placed its items
    };
    settle(m_child);
    for (QWidget* w : m_child->findChildren<QWidget*>())
        if (!w->isWindow() && !w->isHidden())
            settle(w);
}

void EntranceFade::takeSnapshot() {
    // A child that takes no space (a card before its first answer) has nothing to show.
    m_snapshotStale = false;
    const QScopedValueRollback<bool> busy(m_inSnapshot, true);
    if (size().isEmpty()) {
        m_snapshot = QPixmap();
        return;
    }
    const double dpr = devicePixelRatioF();
    QPixmap pixmap(size() * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The child's own shadows and surfaces live beside us; paint them first.
    QWidget* top = window();
    const QPoint origin = mapTo(top, QPoint(0, 0));
    for (BackLayer* layer : top->findChildren<BackLayer*>()) {
        QWidget* owner = layer->owner();
        if (!owner || m_child->isAncestorOf(layer) || !(owner == m_child || m_child->isAncestorOf(owner)))
            continue;
        const QPoint at = layer->parentWidget()->mapTo(top, layer->pos()) - origin;
        layer->render(&painter, at, QRegion(), QWidget::DrawChildren);
    }
    m_child->render(&painter, m_child->pos(), QRegion(), QWidget::DrawChildren);
    painter.end();
    m_snapshot = pixmap;
}

void EntranceFade::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Taking the picture settles pending sizes, ours among them: then the next step takes it anew.
    if (m_entering && eased() > 0 && !m_inSnapshot) {
        takeSnapshot();
    } else if (m_entering) {
        settleLayouts();
        m_snapshotStale = true;
    }
}

void EntranceFade::paintEvent(QPaintEvent*) {
    if (!m_entering || m_snapshot.isNull())
        return;
    const double e = eased();
    if (e <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(e);
    painter.drawPixmap(QPointF(0, (1 - e) * m_risePx), m_snapshot);
}

} // namespace talvix
