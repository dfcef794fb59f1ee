/*
 * Draws the mongoose in one of two fixed poses, scaled from its 200-unit design width, with
 * optional rings behind it. The static paint() works from its arguments alone, so it can draw on
 * other surfaces too; paintEvent passes it the stored values.
 */
#include "kit/scenes/mongoose_icon.h"

#include "kit/scenes/mongoose_painter.h"

#include <QPainter>
#include <cmath>

namespace talvix {

MongooseIcon::MongooseIcon(double size, bool alternatePose, bool rings, QWidget* parent)
    : QWidget(parent), m_size(size), m_alternatePose(alternatePose), m_rings(rings) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int edge = int(std::ceil(size));
    setFixedSize(edge, edge);
}

QSize MongooseIcon::sizeHint() const {
    const int edge = int(std::ceil(m_size));
    return QSize(edge, edge);
}

void MongooseIcon::setAlternatePose(bool alternatePose) {
    if (m_alternatePose == alternatePose)
        return;
    m_alternatePose = alternatePose;
    update();
}

void MongooseIcon::setRings(bool rings) {
    if (m_rings == rings)
        return;
    m_rings = rings;
    update();
}

void MongooseIcon::paint(QPainter& painter, const QSizeF& size, bool alternatePose, bool rings) {
    const double w = size.width();
    const double h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (rings) {
        // At 24 by 24 the nose is at (23, 10.08) and the rings have radii 4.32 and 8.16, so they
        // run past the right edge.
        const QPointF nose(w - 1, 0.42 * h);
        QColor teal = QColor::fromRgba(0xFF18C9B5);
        painter.setBrush(Qt::NoBrush);
        teal.setAlphaF(0.75f);
        painter.setPen(QPen(teal, 0.06 * w));
        painter.drawEllipse(nose, 0.18 * w, 0.18 * w);
        teal.setAlphaF(0.35f);
        painter.setPen(QPen(teal, 0.06 * w));
        painter.drawEllipse(nose, 0.34 * w, 0.34 * w);
    }
    // Facing right: mirrored, centred vertically on the figure's 130 units of height.
    const double s = w / 200;
    // At 24 by 24, s is 0.12 and the figure 15.6 high, so the offset down is 4.2 - 0.72 = 3.48.
    // Moving by w before the negative scale puts the snout's side, x = 0, at the right edge.
    painter.translate(w, (h - 130 * s) / 2 - 6 * s);
    painter.scale(-s, s);
    if (alternatePose)
        paintMongoose(painter, 0.5, 0, 0, 0.7); // mid-stride
    else
        paintMongoose(painter, 0, 0, 1, 0.7); // standing
    painter.restore();
}

void MongooseIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QSizeF(m_size, m_size), m_alternatePose, m_rings);
}

} // namespace talvix
