/*
 * Fills the widget's whole rectangle with one antialiased rounded shape on each paint; setFill
 * schedules a new paint when the colour really changes, so repeated calls cost nothing.
 */
#include "kit/rounded_box.h"

#include <QPainter>
#include <QPainterPath>

namespace talvix {

RoundedBox::RoundedBox(QColor fill, double radius, QWidget* parent)
    : QWidget(parent), m_fill(std::move(fill)), m_radius(radius) {}

void RoundedBox::setFill(const QColor& fill) {
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.fillPath(path, m_fill);
}

} // namespace talvix
