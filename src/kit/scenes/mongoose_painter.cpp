#include "kit/scenes/mongoose_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace talvix {
namespace {

const QColor kMongoosePainterBlue = QColor::fromRgba(0xFF1A8FE8);
const QColor kMongoosePainterTeal = QColor::fromRgba(0xFF18C9B5);
const QColor kMongoosePainterInk = QColor::fromRgba(0xFF112233);

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

QColor faded(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// Blue at the snout (x = 0) to teal at the tail (x = 200), in the painter's current units.
QBrush mongoosePainterGradientPaint(double opacity) {
    QLinearGradient gradient(0, 0, 200, 0);
    gradient.setColorAt(0, faded(kMongoosePainterBlue, opacity));
    gradient.setColorAt(1, faded(kMongoosePainterTeal, opacity));
    return QBrush(gradient);
}

const QBrush& mainPaint() {
    static const QBrush paint = mongoosePainterGradientPaint(1);
    return paint;
}

const QBrush& mongoosePainterFarPaint() {
    static const QBrush paint = mongoosePainterGradientPaint(0.7);
    return paint;
}

void oval(QPainter& painter, const QPointF& centre, double width, double height, const QBrush& brush) {
    painter.setBrush(brush);
    painter.drawEllipse(centre, width / 2, height / 2);
}

void mongoosePainterDisc(QPainter& painter, const QPointF& centre, double radius, const QBrush& brush) {
    oval(painter, centre, 2 * radius, 2 * radius, brush);
}

// The leg's outline about its pivot: from 0.08 l above it to 0.92 l below it, w wide, the two
// bottom corners rounded by quarter circles of radius w / 2 (the foot).
QPainterPath mongoosePainterLegShape(double width, double length) {
    const double r = width / 2;
    const double top = -0.08 * length;
    const double bottom = 0.92 * length;
    QPainterPath shape(QPointF(-r, top));
    shape.lineTo(r, top);
    shape.lineTo(r, bottom - r);
    shape.arcTo(QRectF(-r, bottom - 2 * r, 2 * r, 2 * r), 0, -180);
    shape.closeSubpath();
    return shape;
}

// A leg hanging from its hip point (x, y), turned by `angle` degrees about the point
// (x + w / 2, y + 0.08 l).
void leg(QPainter& painter, double x, double y, double width, double length, double angle,
         const QBrush& paint) {
    painter.save();
    painter.translate(x + width / 2, y + 0.08 * length);
    painter.rotate(angle);
    painter.setBrush(paint);
    painter.drawPath(mongoosePainterLegShape(width, length));
    painter.restore();
}

// The bushy tail: from the rump near (150, 80) up to its tip near (198, 46) and back to the
// underside near (154, 98).
const QPainterPath& mongoosePainterTailShape() {
    static const QPainterPath shape = [] {
        QPainterPath path(QPointF(150, 80));
        path.cubicTo(164, 73, 177, 58, 187, 45);
        path.cubicTo(191, 40, 198, 39.5, 198, 46);
        path.cubicTo(198, 64, 182, 87, 154, 98);
        path.quadTo(144, 90, 150, 80);
        path.closeSubpath();
        return path;
    }();
    return shape;
}

// Head and snout in one outline: from the neck near (88, 84) over the crown (y = 38) to the
// pointed snout near (5, 58), back under the jaw to the chest and the neck.
const QPainterPath& mongoosePainterHeadShape() {
    static const QPainterPath shape = [] {
        QPainterPath path(QPointF(88, 84));
        path.cubicTo(93, 62, 76, 38, 53, 38);
        path.cubicTo(40, 38, 30, 44, 22, 49);
        path.cubicTo(15, 52.5, 10, 53, 6.5, 55.5);
        path.cubicTo(3.5, 58, 5.5, 62, 10, 62);
        path.cubicTo(23, 65, 37, 72, 50, 74);
        path.cubicTo(61, 76, 70, 85, 75, 95);
        path.cubicTo(80, 91, 85, 88, 88, 84);
        path.closeSubpath();
        return path;
    }();
    return shape;
}

} // namespace

void paintMongoose(QPainter& painter, double nearStep, double farStep, double stand, double swing, double bob,
                   double headTilt) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // The body moves about its pivot: up with each step and when standing, squashed wide at a
    // step's low point and stretched tall at its high point.
    const double k = std::clamp(swing, 0.0, 1.0);
    const double lift = bob * nearStep + 7 * stand;
    const double scaleX = lerp(1 + k * (0.06 - 0.12 * nearStep), 1, stand);
    const double scaleY = lerp(1 + k * (0.09 * nearStep - 0.05), 1, stand);
    painter.translate(100, 100 - lift);
    painter.scale(scaleX, scaleY);
    painter.translate(-100, -100);

    // Far legs, behind everything.
    const double farLength = 28.5 + 7 * stand;
    leg(painter, 70, 92, 13, farLength, lerp(-7.5 + swing * (95 * farStep - 47.5), -3, stand),
        mongoosePainterFarPaint());
    leg(painter, 140, 92, 13, farLength, lerp(-2.5 + swing * (47.5 - 95 * farStep), 3, stand),
        mongoosePainterFarPaint());

    // Tail, swinging against the near legs.
    painter.save();
    painter.translate(150, 88);
    painter.rotate(-2 + swing * (8 - 16 * nearStep));
    painter.translate(-150, -88);
    painter.setBrush(mainPaint());
    painter.drawPath(mongoosePainterTailShape());
    painter.restore();

    // Body and belly.
    oval(painter, QPointF(112, 86), 96, 52, mainPaint());
    oval(painter, QPointF(104, 98), 60, 18, QColor::fromRgbF(1, 1, 1, 0.85f));

    // Head, nodding slightly with each step.
    painter.save();
    painter.translate(80, 80);
    painter.rotate(4 * nearStep * swing + headTilt);
    painter.translate(-80, -80);
    painter.setBrush(mainPaint());
    painter.drawPath(mongoosePainterHeadShape());
    mongoosePainterDisc(painter, QPointF(9.5, 57.5), 4.2, kMongoosePainterInk);         // nose
    oval(painter, QPointF(44, 51), 13.6, 12.4, Qt::white);                              // eye
    mongoosePainterDisc(painter, QPointF(42.5, 51), 4, kMongoosePainterInk);            // pupil
    mongoosePainterDisc(painter, QPointF(41, 49.4), 1.4, Qt::white);                    // glint
    oval(painter, QPointF(54, 64), 12, 6.8, faded(QColor::fromRgba(0xFFFF9FB3), 0.55)); // cheek
    mongoosePainterDisc(painter, QPointF(74, 38), 11, mainPaint());                     // ear
    mongoosePainterDisc(painter, QPointF(74.5, 38.5), 5, Qt::white);
    painter.restore();

    // Near legs, in front.
    const double nearLength = 31 + 7 * stand;
    leg(painter, 82, 94, 14, nearLength, lerp(-7.5 + swing * (95 * nearStep - 47.5), 7, stand), mainPaint());
    leg(painter, 128, 94, 14, nearLength, lerp(-2.5 + swing * (47.5 - 95 * nearStep), -7, stand),
        mainPaint());

    painter.restore();
}

} // namespace talvix
