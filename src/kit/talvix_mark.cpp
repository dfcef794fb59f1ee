/*
 * Draws one picture scaled to a box: paintMark fetches it for the box's size and the painter's
 * pixel ratio, and the widget calls it from paintEvent.
 */
#include "kit/talvix_mark.h"

#include "kit/brand_art.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace talvix {

void paintMark(QPainter& painter, const QRectF& box) {
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap mark = brandPixmap(kMarkPicture, box.size(), dpr);
    painter.drawPixmap(box, mark, QRectF(mark.rect()));
}

TalvixMark::TalvixMark(double size, QWidget* parent) : QWidget(parent), m_size(size) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMarkSize(size);
}

void TalvixMark::setMarkSize(double size) {
    m_size = size;
    // Rounded up, so that at a size of 52.5 the widget is 53 pixels and cuts nothing off.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    update();
}

void TalvixMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintMark(painter, QRectF(0, 0, m_size, m_size));
}

} // namespace talvix
