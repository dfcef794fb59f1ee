/*
 * Builds the mascot from hand-placed curves in fixed units and paints it back to front: cape, far
 * limbs, tail with torso and head, belly, badge, face, near leg and leading arm. Pieces that share
 * a paint are gathered by addOriented into one winding path and filled once. The head's turn is
 * therefore used twice, on the geometry of the head and crest and on the painter for the face, and
 * the two must agree. Motion comes from the Pose alone; what stays between calls is a few constant
 * brushes and the pupil's outline.
 */
#include "kit/scenes/caped_mongoose.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace talvix::caped {
namespace {

constexpr double kPi = std::numbers::pi;

double degrees(double radians) {
    return radians * 180 / kPi;
}

const QColor kBlue(0x1A, 0x8F, 0xE8);
const QColor kTeal(0x18, 0xC9, 0xB5);
const QColor kBoot(0x0B, 0x3A, 0x78);
const QColor kInk(0x11, 0x22, 0x33);

// The gradient runs from x = 0 to 200 in the painter's coordinates at the moment of the fill. A
// part filled under its own transform, such as the ear or the near leg, therefore takes its
// colours from around its own origin, close to the blue end.
QBrush gradientPaint(double opacity) {
    QLinearGradient gradient(0, 0, 200, 0);
    gradient.setColorAt(0, a(kBlue, opacity));
    gradient.setColorAt(1, a(kTeal, opacity));
    return QBrush(gradient);
}

const QBrush& bodyPaint() {
    static const QBrush paint = gradientPaint(1);
    return paint;
}

// At 0.7 opacity the cape behind shows through the far limbs, which sets them back from the near
// ones.
const QBrush& farPaint() {
    static const QBrush paint = gradientPaint(0.7);
    return paint;
}

void fill(QPainter& painter, const QPainterPath& path, const QBrush& brush) {
    painter.fillPath(path, brush);
}

// Takes full width and height and halves them, since drawEllipse wants radii: 21 by 23 gives radii
// 10.5 and 11.5. The pen and brush stay changed afterwards.
void ellipse(QPainter& painter, const QPointF& centre, double width, double height, const QBrush& brush) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawEllipse(centre, width / 2, height / 2);
}

// The brush becomes the pen's paint, so an arm can be stroked with the same gradient that fills
// the body. The painter's own pen is left alone.
void stroke(QPainter& painter, const QPainterPath& path, const QBrush& brush, double width) {
    painter.strokePath(path, QPen(brush, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// Adds `part`, mapped by `t`, to a path filled as one with the winding rule: every piece is
// turned the same way round, so overlaps add up instead of cutting holes. One fill of several
// shapes costs far less than a fill for each.
void addOriented(QPainterPath& into, const QPainterPath& part, const QTransform& t = {}) {
    // The transform is applied before the direction is measured, because a mirroring one would
    // turn the outline the other way round.
    for (QPolygonF polygon : part.toSubpathPolygons(t)) {
        // Shoelace sum, twice the signed area. The square (0,0), (1,0), (1,1), (0,1) gives 2 and
        // is kept; listed backwards it gives -2 and is reversed. The modulo joins the last point
        // to the first, and a repeated end point adds nothing.
        double area = 0;
        for (int i = 0, n = int(polygon.size()); i < n; ++i) {
            const QPointF& p = polygon[i];
            const QPointF& q = polygon[(i + 1) % n];
            area += p.x() * q.y() - q.x() * p.y();
        }
        if (area < 0)
            std::reverse(polygon.begin(), polygon.end());
        // The caller must have set the winding rule on the target path; with the default odd-even
        // rule overlaps would still cut holes.
        into.addPolygon(polygon);
        into.closeSubpath();
    }
}

// The calls apply to a point in reverse order: the pivot moves to the origin, the turn happens
// there, and the pivot moves back, so the pivot itself stays put.
QTransform turnAbout(const QPointF& pivot, double degrees) {
    QTransform t;
    t.translate(pivot.x(), pivot.y());
    t.rotate(degrees);
    t.translate(-pivot.x(), -pivot.y());
    return t;
}

QPainterPath lineTo(const QPointF& from, const QPointF& to) {
    QPainterPath path(from);
    path.lineTo(to);
    return path;
}

// Before any turn, both ends of the root, (150, 80) and (154, 98), lie inside the torso ellipse,
// so the shared fill hides the join.
QPainterPath tailShape() {
    QPainterPath path(QPointF(150, 80));
    path.cubicTo(166, 73, 182, 58, 198, 46);
    path.cubicTo(193, 62, 179, 84, 154, 98);
    path.quadTo(145, 90, 150, 80);
    path.closeSubpath();
    return path;
}

// Runs from the nape over the skull to the snout and back along the jaw. The neck ends at (88, 84)
// and (76, 96), inside the torso, so no seam shows between them.
QPainterPath headShape() {
    QPainterPath path(QPointF(88, 84));
    path.cubicTo(92, 62, 74, 38, 52, 38);
    path.cubicTo(40, 38, 30, 44, 22, 49);
    path.cubicTo(16, 52, 11, 53, 8, 55.5);
    path.cubicTo(5.5, 58, 7.5, 61.5, 11, 62);
    path.cubicTo(24, 66, 38, 73, 50, 74);
    path.cubicTo(60, 76, 70, 86, 76, 96);
    path.cubicTo(80, 92, 85, 88, 88, 84);
    path.closeSubpath();
    return path;
}

QPainterPath badgeShape() {
    QPainterPath path(QPointF(91, 71));
    path.quadTo(91, 68, 94, 68);
    path.lineTo(114, 68);
    path.quadTo(117, 68, 117, 71);
    path.lineTo(117, 78);
    path.cubicTo(117, 85, 111, 89.5, 104, 92);
    path.cubicTo(97, 89.5, 91, 85, 91, 78);
    path.closeSubpath();
    return path;
}

QPainterPath boltShape() {
    QPainterPath path(QPointF(108.5, 70.5));
    path.lineTo(98.5, 81);
    path.lineTo(103.8, 81);
    path.lineTo(100.5, 89);
    path.lineTo(110.2, 77.4);
    path.lineTo(104.9, 77.4);
    path.closeSubpath();
    return path;
}

// The cut is made once, with the eye fully open. Squinting later scales the result by the same
// factor as the white, so the pupil stays within it and the costly intersection isn't repeated per
// frame.
const QPainterPath& pupilShape() {
    static const QPainterPath shape = [] {
        QPainterPath white;
        white.addEllipse(QPointF(44, 51), 7.2, 7.6);
        QPainterPath pupil;
        pupil.addEllipse(QPointF(42, 51.6), 5.6, 5.2);
        return pupil.intersected(white);
    }();
    return shape;
}

// The body-paint parts of the head group that lie under everything else on it: the head and
// the crest, in the head's own units.
void addHeadShapes(QPainterPath& into, const Pose& pose, const QTransform& head) {
    addOriented(into, headShape(), head);
    const double e = pose.effort;
    const double t = pose.time;
    // Crest: three tufts that grow and wave with effort.
    for (int i = 0; i < 3; ++i) {
        const double bx = 50 + 8 * i;
        const double by = 39.5 + 0.8 * i;
        // The first tuft is 9.7 units long at effort 0.3 and 16 at effort 1; the ones further back
        // are one and two units shorter.
        const double length = 7 + 9 * e - i;
        // Each tuft has its own speed and starting phase, so they don't wave in step. The swing
        // grows from 1.6 units at effort 0.3 to 3 at full effort.
        const double f = std::sin((18 + 3 * i) * t + 1.7 * i) * (1 + 2 * e);
        QPainterPath tuft(QPointF(bx - 3, by + 1.5));
        tuft.quadTo(bx + length / 2, by - 4 - 0.6 * f, bx + length, by - 1.5 + f);
        tuft.quadTo(bx + 0.4 * length, by + 1.5, bx + 3, by + 2.5);
        tuft.closeSubpath();
        addOriented(into, tuft, head);
    }
}

// The head group's details, over the head and crest (already painted with the body).
void paintHead(QPainter& painter, const Pose& pose) {
    const double e = pose.effort;
    const double t = pose.time;

    // Eye, squinting with effort or shut by the blink.
    painter.save();
    // Scaling about the eye's centre makes the lids close evenly from above and below instead of
    // sliding the eye towards y = 0.
    painter.translate(44, 51);
    painter.scale(1, eyeOpening(pose));
    painter.translate(-44, -51);
    QPainterPath white;
    white.addEllipse(QPointF(44, 51), 7.2, 7.6);
    fill(painter, white, Qt::white);
    painter.restore();
    // The nose and the pupil (cut to the white of the eye) share their ink: one fill.
    QTransform eye;
    // The same squash as on the painter above, but held as a transform for paths: the nose can
    // then join the pupil's fill without being flattened too.
    eye.translate(44, 51);
    eye.scale(1, eyeOpening(pose));
    eye.translate(-44, -51);
    QPainterPath ink;
    ink.setFillRule(Qt::WindingFill);
    ink.addEllipse(QPointF(9.5, 57.5), 4.2, 4.2);
    ink.addPath(eye.map(pupilShape()));
    fill(painter, ink, kInk);
    QPainterPath glints;
    glints.setFillRule(Qt::WindingFill);
    glints.addEllipse(QPointF(40.2, 49.2), 1.9, 1.9);
    glints.addEllipse(QPointF(43.8, 54), 0.9, 0.9);
    fill(painter, eye.map(glints), Qt::white);

    // Brow: the front end drops and the back end lifts as the frown grows.
    QPainterPath brow(QPointF(37, 42.6 + 1.2 * pose.brow));
    brow.quadTo(43, 40.4, 49.5, 40.6 - 0.48 * pose.brow);
    stroke(painter, brow, a(QColor(0x0B, 0x2E, 0x5E), 0.85), 2.6);

    // Mouth, opening wider with effort, and the tongue inside it.
    const double o = 0.6 + 3.4 * e;
    // The corner of the mouth slides back from x = 35 at effort 0.3 to 38.5 at full effort.
    const QPointF corner(33.5 + 5 * e, 63.8);
    QPainterPath mouth(QPointF(15, 62.2));
    mouth.quadTo(QPointF(25, 64.2), corner);
    // The lower edge does the opening: its control point sinks from about y = 68.1 at effort 0.3
    // to 71.2 at effort 1, while the control point of the upper edge stays where it is.
    mouth.quadTo(QPointF(26 + 3 * e, 66 + 1.3 * o), QPointF(15, 62.2));
    mouth.closeSubpath();
    fill(painter, mouth, QColor(0x3A, 0x1E, 0x2C));
    {
        // The tongue, cut to the mouth (shapes are intersected: a clip path costs far more).
        QTransform place;
        place.translate(25 + 4 * e, 65.4 + 0.6 * o + 0.8 * e * std::sin(22 * t));
        // Angles given in radians are converted because rotate takes degrees; 0.15 is a lean of
        // about 8.6 degrees.
        place.rotate(degrees(0.15));
        QPainterPath tongue;
        tongue.addEllipse(QPointF(0, 0), 2.2, (8 + 4 * e) / 2);
        fill(painter, place.map(tongue).intersected(mouth), QColor(0xFF, 0x8F, 0xA8));
    }
    // Retraces the upper edge of the mouth with the same points, after the tongue, so the ink
    // covers the top of both. A change to the mouth's upper curve has to be made here as well.
    QPainterPath lip(QPointF(15, 62.2));
    lip.quadTo(QPointF(25, 64.2), corner);
    stroke(painter, lip, kInk, 1.6);

    QPainterPath whiskers;
    for (int j = 0; j < 2; ++j) {
        const double y0 = 57 + 2.4 * j;
        // The sway is scaled by effort, 0.36 units at 0.3 and 1.2 at 1; adding j keeps the two
        // whiskers slightly out of step.
        const double w = 1.2 * e * std::sin(16 * t + j);
        whiskers.moveTo(18, y0);
        whiskers.quadTo(28 + 4 * e, y0 - 2 + w, 36 + 10 * e, y0 + 1 + 1.5 * j + w);
    }
    stroke(painter, whiskers, a(kInk, 0.45), 1);

    painter.save();
    painter.translate(54 + 2 * e, 63.5 + 0.4 * e);
    painter.rotate(degrees(0.08 * e));
    ellipse(painter, QPointF(0, 0), 8 - 0.8 * e, 12.8 + 4.4 * e, QColor::fromRgba(0x99FF96AF));
    painter.restore();

    // Ear: with effort it moves back, turns towards the snout, widens, flattens and quivers.
    painter.save();
    painter.translate(75 + 2 * e, 39 + 1.5 * e);
    // The resting turn is -18.6 degrees at effort 0.3 and -34 at effort 1, with a quiver of up to
    // 4 degrees at full effort on top.
    painter.rotate(-12 - 22 * e + 4 * e * std::sin(19 * t));
    painter.scale(1 + 0.15 * e, 1 - 0.28 * e);
    ellipse(painter, QPointF(0, 0), 21, 23, bodyPaint());
    ellipse(painter, QPointF(0.8, 0.6), 10, 10.8, Qt::white);
    painter.restore();
}

} // namespace

QColor a(QColor color, double alpha) {
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// A full blink leaves 0.1 and full effort alone about 0.75. For inputs in 0..1 the result stays
// above zero, so the eye is squashed to a slit but the transform never collapses.
double eyeOpening(const Pose& pose) {
    return 1 - 0.9 * std::max(pose.blink, 0.28 * pose.effort);
}

// The outline goes out along the upper edge, round the free end and back along the lower edge.
// Subtracting a share of the distance from the phase makes the wave travel away from the shoulders
// as the phase grows, and its height rises from 1 unit there to 12 at the far end of the upper
// edge.
QPainterPath cape(double phase, double lift) {
    // How far the free end sits above the shoulders: 24 units at lift 0, but 16 at lift -8, where
    // the cape streams flatter.
    const double b = lift + 24;
    QPainterPath path;
    double y1 = 0;
    for (int i = 0; i <= 24; ++i) {
        const double c = i / 24.0;
        const QPointF point(86 + 152 * c, 62 - b * c + std::sin(phase - 5.2 * c) * (1 + 11 * c));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
        y1 = point.y();
    }
    // Equals the lower edge's formula at e = 1, which is why the loop below starts at 23. The two
    // must change together or the corner gets a step.
    const double y = 94 - b + 14 * std::sin(phase - 5.8);
    // The control point lies beyond both corners, at x = 252, so the free end bulges outwards to
    // about x = 244.
    path.quadTo(252, (y1 + y) / 2, 234, y);
    for (int n = 23; n >= 0; --n) {
        const double e = n / 24.0;
        // The lower edge lags the upper by 0.6 radians, so the cloth seems to swell and narrow
        // rather than shift as a stiff band.
        path.lineTo(104 + 130 * e, 74 + 20 * e - b * e + std::sin(phase - 5.2 * e - 0.6) * (1 + 13 * e));
    }
    path.closeSubpath();
    return path;
}

namespace {

// Puts the origin at the hip, centred across the leg and 8% of its length below the top. The near
// leg at (128, 94), 14 wide and 31 long, turns about (135, 96.48). Negative angles swing the foot
// towards larger x, behind the figure.
QTransform legPlace(double x, double y, double width, double length, double angle) {
    QTransform t;
    t.translate(x + width / 2, y + 0.08 * length);
    t.rotate(angle);
    return t;
}

// Drawn around the hip as origin, so it has to be placed with legPlace for the same width and
// length.
QPainterPath legShape(double width, double length) {
    const double r = width / 2;
    const double k = 0.08 * length;
    QPainterPath shape(QPointF(-r, -k));
    shape.lineTo(r, -k);
    shape.lineTo(r, length - k - r);
    // Starts at the right-hand side and sweeps clockwise through the bottom, which gives the foot
    // its round end.
    shape.arcTo(QRectF(-r, length - k - 2 * r, 2 * r, 2 * r), 0, -180);
    shape.closeSubpath();
    return shape;
}

QPainterPath bootShape(double width, double length) {
    // The leg from 0.54 of its length below the hip point down, round end included.
    const double r = width / 2;
    const double k = 0.08 * length;
    // The limit matters for short, wide legs: at width 14 and length 12, 0.54 of the length is
    // 6.48, below the start of the round end at 4.04, and the sides would run back upwards. At 14
    // by 31 the plain 16.74 applies.
    const double top = std::min(0.54 * length, length - k - r);
    QPainterPath lower(QPointF(-r, top));
    lower.lineTo(r, top);
    lower.lineTo(r, length - k - r);
    lower.arcTo(QRectF(-r, length - k - 2 * r, 2 * r, 2 * r), 0, -180);
    lower.closeSubpath();
    return lower;
}

} // namespace

// Used for the near leg; the far one is assembled from the same three helpers so that it can share
// a fill with the far arm.
void leg(QPainter& painter, const QBrush& paint, const QColor& boot, double x, double y, double width,
         double length, double angle) {
    painter.save();
    painter.setTransform(legPlace(x, y, width, length, angle), true);
    fill(painter, legShape(width, length), paint);
    fill(painter, bootShape(width, length), boot);
    painter.restore();
}

void glove(QPainter& painter, double x, double y, double scale, double opacity) {
    painter.save();
    painter.translate(x, y);
    painter.scale(scale, scale);
    // Note the order of the arguments: half the height comes before half the width. The opacity is
    // multiplied into the colour's own alpha, so a translucent colour stays translucent.
    const auto oval = [&](double cx, double halfHeight, double halfWidth, const QColor& color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(a(color, opacity * color.alphaF()));
        painter.drawEllipse(QPointF(cx, 0), halfWidth, halfHeight);
    };
    // The cuff goes first because the fist overlaps it; what remains visible sticks out on the
    // side of larger x, where the arm arrives.
    oval(9.5, 3.6, 7.6, QColor(0xDC, 0xE7, 0xF2));
    oval(0, 10, 9, Qt::white);
    QPainterPath lines;
    for (double cy : {-4.6, 0.0, 4.6}) {
        lines.moveTo(-8.4, cy);
        lines.lineTo(-4.2, cy + 0.4);
    }
    lines.moveTo(1.5, -8.5); // the thumb
    lines.quadTo(-4.5, -4.5, 1.5, -0.5);
    stroke(painter, lines, a(QColor(0xB4, 0xC6, 0xDA), opacity), 1.4);
    painter.restore();
}

void paintCapedMongoose(QPainter& painter, const Pose& pose) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A point is first stretched about (100, 100) and then tilted, so the stretch follows the
    // length of the body and not the horizontal of the scene.
    painter.translate(100, 100);
    painter.rotate(pose.tilt);
    painter.scale(pose.stretchX, pose.stretchY);
    painter.translate(-100, -100);

    // A second cape behind the main one, 0.8 radians ahead and with its free end 5 units lower, so
    // its teal shows past the edges like a lining.
    fill(painter, cape(pose.capePhase + 0.8, pose.capeLift - 5), kTeal);
    QLinearGradient capeGradient(86, 0, 240, 0);
    capeGradient.setColorAt(0, QColor(0x14, 0x66, 0xC8));
    capeGradient.setColorAt(1, kBoot);
    fill(painter, cape(pose.capePhase, pose.capeLift), capeGradient);

    // Far arm and far leg in one fill (they do not overlap), then the far boot and glove.
    {
        // The arm is turned from a line into an outline here, since a stroke could not join the
        // leg in a single fill.
        QPainterPathStroker arm;
        arm.setWidth(12);
        arm.setCapStyle(Qt::RoundCap);
        QPainterPath far;
        far.setFillRule(Qt::WindingFill);
        addOriented(far, arm.createStroke(lineTo(QPointF(76, 96), QPointF(118 + pose.backReach, 114))));
        addOriented(far, legShape(13, 28.5), legPlace(140, 92, 13, 28.5, pose.farLeg));
        fill(painter, far, farPaint());
        painter.save();
        // The boot needs the same placement values as the leg in the shared path; a change to one
        // without the other would pull the boot off the leg.
        painter.setTransform(legPlace(140, 92, 13, 28.5, pose.farLeg), true);
        fill(painter, bootShape(13, 28.5), a(kBoot, 0.8));
        painter.restore();
    }
    glove(painter, 124 + pose.backReach, 115, 0.85, 0.8);

    // Tail, torso, head and crest share the body paint: one fill. The torso lies along the
    // flight, joining the tail's base and both hips.
    const QTransform head = turnAbout(QPointF(80, 80), pose.head);
    {
        QPainterPath body;
        body.setFillRule(Qt::WindingFill);
        addOriented(body, tailShape(), turnAbout(QPointF(150, 88), pose.tail));
        QPainterPath torso;
        torso.addEllipse(QPointF(112, 86), 48, 26);
        addOriented(body, torso);
        addHeadShapes(body, pose, head);
        fill(painter, body, bodyPaint());
    }
    ellipse(painter, QPointF(104, 98), 60, 18, a(Qt::white, 0.85));

    fill(painter, badgeShape(), Qt::white);
    QLinearGradient boltGradient(96, 70, 112, 90);
    boltGradient.setColorAt(0, kBlue);
    boltGradient.setColorAt(1, kTeal);
    fill(painter, boltShape(), boltGradient);

    painter.save();
    // Combined with the figure's transform rather than replacing it, so the face lands on the head
    // outline that was already turned by the same amount in the body path.
    painter.setTransform(head, true);
    paintHead(painter, pose);
    painter.restore();

    leg(painter, bodyPaint(), kBoot, 128, 94, 14, 31, pose.nearLeg);
    // Arm and fist both add the same reach, so the glove stays on the end of the arm. They come
    // last because they are nearest the viewer.
    stroke(painter, lineTo(QPointF(90, 89), QPointF(10, 76 + pose.reach)), bodyPaint(), 13.5);
    glove(painter, 2, 76 + pose.reach, 1, 1);

    painter.restore();
}

} // namespace talvix::caped
