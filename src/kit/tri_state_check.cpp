/*
 * Draws a three-state check box and turns clicks and keys into calls of one stored callback. The
 * input handlers leave the state alone: the picture changes when the owner calls setState, which
 * repaints if the value differs. Whether a callback is set also decides the cursor, the hover disc
 * and the dimmed look, so setOnPressed repaints too.
 */
#include "kit/tri_state_check.h"

#include "kit/app_theme.h"
#include "kit/focus_ring.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace talvix {

void paintTriStateCheck(QPainter& painter, const QRectF& box, Qt::CheckState state, bool hover,
                        bool enabled) {
    const ShieldColors& c = shield();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplies the opacity the painter already has: a caller fading at 0.5 gets 0.225 for a
    // disabled box.
    painter.setOpacity(painter.opacity() * (enabled ? 1.0 : 0.45));
    const QRectF r = box.adjusted(1, 1, -1, -1);
    if (hover) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.hover);
        // These are radii, so the disc reaches beyond the box: for a 20 px box it is 38 px across,
        // 9 px past each side.
        painter.drawEllipse(box.center(), box.width() * 0.95, box.height() * 0.95);
    }
    if (state == Qt::Unchecked) {
        painter.setPen(QPen(c.muted, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on its path, so one more pixel of inset puts its outer edge on
        // `r`, level with the filled box.
        painter.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.brand);
        painter.drawRoundedRect(r, 4, 4);
        QPen mark(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(mark);
        // The mark scales with the box: at 20 px `r` is 18 wide and the tick starts 3.96 px in and
        // 9.36 px down.
        const double w = r.width();
        if (state == Qt::Checked) {
            QPainterPath tick;
            tick.moveTo(r.left() + w * 0.22, r.top() + w * 0.52);
            tick.lineTo(r.left() + w * 0.42, r.top() + w * 0.72);
            tick.lineTo(r.left() + w * 0.78, r.top() + w * 0.30);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tick);
        } else {
            painter.drawLine(QPointF(r.left() + w * 0.25, r.center().y()),
                             QPointF(r.right() - w * 0.25, r.center().y()));
        }
    }
    painter.restore();
}

TriStateCheck::TriStateCheck(Qt::CheckState state, std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setFocusPolicy(Qt::TabFocus);
    focus_ring::setRadius(this, 4);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setOnPressed(std::move(onPressed));
    // Colours are read at paint time, so a theme change needs no more than a repaint.
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void TriStateCheck::setState(Qt::CheckState state) {
    if (state == m_state)
        return;
    m_state = state;
    update();
}

void TriStateCheck::setOnPressed(std::function<void()> onPressed) {
    m_onPressed = std::move(onPressed);
    setCursor(m_onPressed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void TriStateCheck::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box(QPointF(0, 0), QSizeF(kSize, kSize));
    paintTriStateCheck(painter, box.translated(rect().center() - box.center()), m_state,
                       m_hover && m_onPressed, bool(m_onPressed));
}

void TriStateCheck::enterEvent(QEnterEvent*) {
    m_hover = true;
    update();
}

void TriStateCheck::leaveEvent(QEvent*) {
    m_hover = false;
    update();
}

void TriStateCheck::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that was pressed, so dragging out before letting go
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPressed)
        m_onPressed();
}

void TriStateCheck::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && m_onPressed) {
        m_onPressed();
        return;
    }
    // Without a callback these keys also go to the base class, which leaves them for the parent.
    QWidget::keyPressEvent(event);
}

} // namespace talvix
