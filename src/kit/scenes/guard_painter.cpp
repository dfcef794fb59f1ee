/*
 * Draws the state of a Guard around the centre of the given size: the lit cells of a hexagon
 * field, then the threats, then the sparks on top. The guard is only read; all motion comes from
 * its stepping. Threats take their place from threatPosition() or slither(), and while they fade
 * in they pass through a reusable layer image. region() works out the area in use from the same
 * cell opacities and snake points as the painting, so a change in what is drawn must be matched in
 * the bounds. The cell list and the snake's points are kept in members as scratch data between
 * calls.
 */
#include "kit/scenes/guard_painter.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace talvix::guard {
namespace {

// The cells form a honeycomb: rows lie 1.5 * 9 = 13.5 apart and columns 9 * sqrt(3), about 15.6.
// Drawing them at radius 7.74 instead of 9 leaves a gap between neighbours.
constexpr double kCellRadius = 9;
constexpr double kCellDrawn = 7.74;
constexpr double kRowStep = 13.5;
constexpr double kBandOutside = 28.8;
// Side of the square layer for a threat that is not a snake. Half of it, 34, must hold the glow
// (18) and a worm's tail, which ends about 29.4 behind the head.
constexpr double kThreatBox = 68;
// paintSnake() tapers over 35, one more than this; with more points its square root would go
// negative.
constexpr int kSnakePoints = 34;

QColor withOpacity(QColor c, double a) {
    // Replaces the colour's own alpha rather than multiplying it.
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

double guardPainterLength(const QPointF& p) {
    return std::hypot(p.x(), p.y());
}

QPointF unit(const QPointF& p) {
    const double l = guardPainterLength(p);
    // A zero vector has no direction; the fallback avoids dividing by zero.
    return l > 0 ? p / l : QPointF(1, 0);
}

void disc(QPainter& painter, const QPointF& at, double radius, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(at, radius, radius);
}

void line(QPainter& painter, const QPointF& a, const QPointF& b, double width, const QColor& color) {
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(a, b);
}

const QPolygonF& hexagon() {
    static const QPolygonF shape = [] {
        QPolygonF polygon;
        for (int k = 0; k < 6; ++k) {
            // Corners start at 30 degrees, which puts one at the top and one at the bottom, as the
            // row layout of cells() needs.
            const double a = (30 + 60 * k) * std::numbers::pi / 180;
            polygon << QPointF(kCellDrawn * std::cos(a), kCellDrawn * std::sin(a));
        }
        return polygon;
    }();
    return shape;
}

void eyes(QPainter& painter, const QPointF& at, const QPointF& look) {
    static const QColor pupil(0x2A, 0x07, 0x10);
    static const QColor brow(0x4A, 0x0B, 0x16);
    for (double x : {-2.9, 2.9}) {
        const QPointF eye = at + QPointF(x, -0.6);
        disc(painter, eye, 2.1, Qt::white);
        // look is a unit vector, so the pupil reaches at most 0.9 + 1.05 = 1.95 from the eye's
        // middle and stays inside the white of 2.1.
        disc(painter, eye + look * 0.9, 1.05, pupil);
    }
    line(painter, at + QPointF(-5, -3.6), at + QPointF(-1.2, -2.4), 1.1, brow);
    line(painter, at + QPointF(5, -3.6), at + QPointF(1.2, -2.4), 1.1, brow);
}

void body(QPainter& painter, const QPointF& at, Kind kind) {
    const KindLook& k = look(kind);
    // The highlight sits up and to the left; beyond the gradient's radius, at the lower right, the
    // dark end colour simply continues.
    QRadialGradient gradient(at + QPointF(-0.35 * k.radius, -0.4 * k.radius), k.radius);
    gradient.setColorAt(0, k.light);
    gradient.setColorAt(1, k.dark);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(at, k.radius, k.radius);
}

} // namespace

GuardPainter::GuardPainter(const Guard* guard, double innerRadius, double outerRadius, QColor color,
                           bool dark)
    : m_guard(guard), m_inner(innerRadius), m_outer(outerRadius), m_color(std::move(color)), m_dark(dark) {
    m_body.reserve(kSnakePoints);
}

// The cell list needs no reset here: cells() compares the radius it was built for.
void GuardPainter::setRadii(double innerRadius, double outerRadius) {
    m_inner = innerRadius;
    m_outer = outerRadius;
}

// Compares the guard by pointer and the settings by value. A guard that has merely stepped on
// counts as unchanged here; its changed() signal reports that.
bool GuardPainter::shouldRepaint(const GuardPainter& old) const {
    return old.m_guard != m_guard || old.m_inner != m_inner || old.m_outer != m_outer ||
           old.m_color != m_color || old.m_dark != m_dark;
}

const std::vector<QPointF>& GuardPainter::cells() const {
    if (m_cellsFor == m_inner)
        return m_cells;
    m_cellsFor = m_inner;
    m_cells.clear();
    const double r = m_inner;
    // Enough rows to cover the band: for r = 60, 88.8 / 13.5 rounds up to 7, so rows -7 to 7 reach
    // 94.5. Columns are wider than rows, so the same n covers them too.
    const int n = int(std::ceil((r + kBandOutside) / kRowStep));
    const double column = kCellRadius * std::sqrt(3.0);
    for (int j = -n; j <= n; ++j) {
        for (int i = -n; i <= n; ++i) {
            // Odd rows shift by half a column. The test is != 0 because j % 2 is -1 for negative
            // odd rows.
            const double x = (i + ((j % 2) != 0 ? 0.5 : 0.0)) * column;
            const double y = kRowStep * j;
            const double d = std::hypot(x, y);
            // Keeps centres from just inside the field's edge to 28.8 beyond it, leaving the
            // interior free of cells.
            if (d >= 0.96 * r && d <= r + kBandOutside)
                m_cells.emplace_back(x, y);
        }
    }
    return m_cells;
}

// Sums a ring that spreads from each hit at 150 px per second and a flash at the hit itself, both
// fading out over kHitSeconds. At age 0.2 the ring is at 30: a cell there gets (1 + 0.07) * 0.71,
// about 0.77, and in the dark theme an opacity of about 0.58.
double GuardPainter::cellOpacity(const QPointF& centre) const {
    double intensity = 0;
    for (const Hit& hit : m_guard->hits()) {
        const double r = guardPainterLength(centre - hit.at);
        const double w = (r - 150 * hit.age) / 16;
        const double wave = std::exp(-w * w);
        const double f = r / 18;
        const double flash = std::exp(-f * f);
        intensity += (wave + 1.2 * flash) * (1 - hit.age / kHitSeconds);
    }
    // Cuts the endless tails of the exponentials to exactly 0, so that paintField() and region()
    // skip the same cells.
    if (intensity < 0.03)
        return 0;
    return std::clamp(intensity * (m_dark ? 0.75 : 0.65), 0.0, 0.85);
}

void GuardPainter::paint(QPainter& painter, const QSizeF& size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Hits, sparks and threat positions are relative to the centre, so the origin moves there. The
    // shield's recoil is not applied here.
    painter.translate(size.width() / 2, size.height() / 2);
    paintField(painter);
    for (const Threat& threat : m_guard->threats())
        paintThreat(painter, threat);
    painter.setPen(Qt::NoPen);
    for (const Spark& spark : m_guard->sparks())
        disc(painter, spark.position, spark.radius, withOpacity(spark.color, spark.life / spark.maxLife));
    painter.restore();
}

void GuardPainter::paintField(QPainter& painter) {
    if (m_guard->hits().empty())
        return;
    painter.setPen(Qt::NoPen);
    const QPolygonF& shape = hexagon();
    for (const QPointF& centre : cells()) {
        const double opacity = cellOpacity(centre);
        if (opacity <= 0)
            continue;
        painter.setBrush(withOpacity(m_color, opacity));
        painter.drawPolygon(shape.translated(centre));
    }
}

void GuardPainter::paintThreat(QPainter& painter, const Threat& threat) {
    // Fades in over the first 22 percent of the approach, about a quarter of a second; progress
    // 0.11 gives half opacity.
    const double opacity = std::clamp(threat.progress / 0.22, 0.0, 1.0);
    if (opacity <= 0)
        return;
    const auto draw = [&](QPainter& p) {
        if (threat.kind == Kind::snake)
            paintSnake(p, threat);
        else
            paintThreatBody(p, threat);
    };
    // From here on no layer is needed, so most of the approach is drawn directly.
    if (opacity >= 1) {
        draw(painter);
        return;
    }
    // A fading threat is drawn whole into a layer, so its overlapping parts fade as one.
    QRectF box;
    if (threat.kind == Kind::snake) {
        box = snakeBounds(threat);
    } else {
        const QPointF at = threatPosition(threat, m_inner, m_outer);
        box = QRectF(at - QPointF(kThreatBox / 2, kThreatBox / 2), QSizeF(kThreatBox, kThreatBox));
    }
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr)));
    // The layer only grows, so threats of different sizes share it without a new allocation each
    // time. It may therefore be larger than this threat, and only the part of size pixels is
    // copied below.
    if (m_layer.width() < pixels.width() || m_layer.height() < pixels.height())
        m_layer = QImage(pixels.expandedTo(m_layer.size()), QImage::Format_ARGB32_Premultiplied);
    // Set on each use, since a newly made image starts at ratio 1 and the painter may have moved
    // to another screen.
    m_layer.setDevicePixelRatio(dpr);
    m_layer.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is read.
        QPainter layer(&m_layer);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.translate(-box.topLeft());
        draw(layer);
    }
    painter.save();
    // Multiplies, so an opacity set by the caller still counts.
    painter.setOpacity(painter.opacity() * opacity);
    const QRectF source(0, 0, pixels.width(), pixels.height());
    // The target is the rounded-up pixel size divided by dpr, not the box itself, so the layer is
    // not stretched: a width of 50.3 at ratio 2 becomes 101 pixels and is drawn 50.5 wide.
    painter.drawImage(QRectF(box.topLeft(), QSizeF(pixels) / dpr), m_layer, source);
    painter.restore();
}

void GuardPainter::glow(QPainter& painter, const QPointF& at, const QColor& color) {
    QRadialGradient gradient(at, 18);
    gradient.setColorAt(0, withOpacity(color, m_dark ? 0.4 : 0.3));
    gradient.setColorAt(1, withOpacity(color, 0));
    // The gradient is clear at its rim, so its whole pixel box is filled instead of the disc:
    // the same pixels to a level at the rim, one span a row. The raster engine hands an
    // antialiased disc's many edge spans out to its thread pool, which on every frame of a
    // threat cost more than the filling.
    painter.fillRect(QRectF(at.x() - 18, at.y() - 18, 36, 36).toAlignedRect(), gradient);
}

void GuardPainter::paintThreatBody(QPainter& painter, const Threat& threat) {
    const double p = threat.progress;
    const QPointF at = threatPosition(threat, m_inner, m_outer);
    // Positions are relative to the centre, so f points inwards, the way the threat travels, and g
    // lies across it. Tails, legs and gaze are laid out along these two.
    const QPointF f = unit(-at);
    const QPointF g(-f.y(), f.x());
    glow(painter, at, look(threat.kind).glow);
    switch (threat.kind) {
    case Kind::virus: {
        static const QColor spike(0xE5, 0x39, 0x4B);
        static const QColor tip(0xFF, 0x8A, 0x6B);
        for (int k = 0; k < 8; ++k) {
            // Over the whole approach the spikes make threat.spin full turns, 1.2 to 2.4 as step()
            // draws it.
            const double a = (k * 45 + 360 * p * threat.spin) * std::numbers::pi / 180;
            const QPointF d(std::cos(a), std::sin(a));
            line(painter, at + d * 7, at + d * 11, 1.8, spike);
        }
        for (int k = 0; k < 8; ++k) {
            const double a = (k * 45 + 360 * p * threat.spin) * std::numbers::pi / 180;
            disc(painter, at + QPointF(std::cos(a), std::sin(a)) * 11.5, 1.7, tip);
        }
        break;
    }
    case Kind::worm: {
        static const QColor odd(0xD6, 0x28, 0x39);
        static const QColor even(0xFF, 0x7A, 0x45);
        // From the tail forward, so each larger segment overlaps the one behind it, and the head
        // drawn by body() covers them all. The 0.9 * m lag makes the wriggle run down the tail.
        for (int m = 4; m >= 1; --m) {
            const QPointF c = at - f * (6.5 * m) + g * (2.2 * std::sin(18 * p - 0.9 * m));
            disc(painter, c, 6.2 - 0.7 * m, (m % 2) ? odd : even);
        }
        break;
    }
    case Kind::bug: {
        static const QColor leg(0xA8, 0x6A, 0x08);
        for (int s : {-1, 1}) {
            for (int k : {-4, 0, 4}) {
                const QPointF from = at + f * k + g * (5.0 * s);
                // The 0.5 * k term splays the front and rear legs apart, while the sine swings all
                // six together.
                line(painter, from, from + g * (5.0 * s) + f * (0.5 * k + 1.6 * std::sin(26 * p)), 1.5, leg);
            }
        }
        break;
    }
    // paintThreat() sends snakes to paintSnake(); the case only completes the switch.
    case Kind::snake:
        break;
    }
    body(painter, at, threat.kind);
    eyes(painter, at, f);
}

// Retraces the path from the current progress and keeps a point each time it is at least 2.6 px
// from the last one kept, so the spacing follows distance, not speed. Stopping at progress 0 lets
// the snake grow out of its starting point. The result replaces m_body, nearest the head first and
// without the head itself, and holds only until the next call.
void GuardPainter::snakeBody(const Threat& threat) const {
    m_body.clear();
    const QPointF head = slither(threat, threat.progress, m_inner, m_outer);
    QPointF last = head;
    for (double a = threat.progress; a > 0 && int(m_body.size()) < kSnakePoints; a -= 0.001) {
        const QPointF point = slither(threat, a, m_inner, m_outer);
        if (guardPainterLength(point - last) >= 2.6) {
            m_body.push_back(point);
            last = point;
        }
    }
}

QRectF GuardPainter::threatBounds(const Threat& threat) const {
    // The glow (radius 18) holds the body, spikes, legs and eyes; a worm's tail trails behind.
    const QPointF at = threatPosition(threat, m_inner, m_outer);
    QRectF box(at - QPointF(19, 19), QSizeF(38, 38));
    if (threat.kind == Kind::worm) {
        const QPointF f = unit(-at);
        const QPointF tail = at - f * 26;
        box |= QRectF(tail - QPointF(6, 6), QSizeF(12, 12));
    }
    return box;
}

QRectF GuardPainter::snakeBounds(const Threat& threat) const {
    const QPointF head = slither(threat, threat.progress, m_inner, m_outer);
    // Starting from the head gives a valid box even when the body has no points yet.
    double left = head.x(), right = head.x(), top = head.y(), bottom = head.y();
    snakeBody(threat);
    for (const QPointF& point : m_body) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    // The glow (18) and the tongue (about 14) reach furthest beyond the points.
    return QRectF(QPointF(left - 20, top - 20), QPointF(right + 20, bottom + 20));
}

void GuardPainter::paintSnake(QPainter& painter, const Threat& threat) {
    const double p = threat.progress;
    const QPointF head = slither(threat, p, m_inner, m_outer);
    const QPointF previous = slither(threat, p - 0.015, m_inner, m_outer);
    // The heading is taken from a slightly earlier point; slither() accepts the negative progress
    // this gives right after the spawn. If both points coincide, the snake faces the centre.
    const QPointF h = guardPainterLength(head - previous) > 0 ? unit(head - previous) : unit(-head);
    glow(painter, head, QColor(0x9B, 0x4D, 0xE0));

    snakeBody(threat);
    static const QColor dark(0x6E, 0x2B, 0xB5);
    static const QColor light(0x9B, 0x4D, 0xE0);
    // Tail first, so segments nearer the head lie on top. The radius falls from about 6.5 at i = 0
    // to 2.4 at i = 33, and the colour changes every five points.
    for (int i = int(m_body.size()) - 1; i >= 0; --i) {
        const double radius = 7 * (0.22 + 0.72 * std::sqrt(1 - (i + 1) / 35.0));
        disc(painter, m_body[size_t(i)], radius, ((i / 5) % 2) ? dark : light);
    }

    // The tongue flicks out five times during the approach. It is drawn before the head, whose
    // disc of radius 8 hides its root at 6.3.
    if (std::sin(30 * p) > 0.1) {
        static const QColor tongue(0xFF, 0x5C, 0x6C);
        const QPointF n(-h.y(), h.x());
        const QPointF tip = head + h * 11.55;
        line(painter, head + h * 6.3, tip, 1.6, tongue);
        line(painter, tip, tip + h * 2.1 + n * 1.68, 1.6, tongue);
        line(painter, tip, tip + h * 2.1 - n * 1.68, 1.6, tongue);
    }
    body(painter, head, Kind::snake);
    eyes(painter, head, h);
}

// Collects whole-pixel rectangles around what is lit or moving now, not where it was a frame ago.
// The lit cells share one rectangle and so do all sparks, which keeps the region simple; each
// threat adds its own.
QRegion GuardPainter::region(const QSizeF& size) const {
    const QPointF centre(size.width() / 2, size.height() / 2);
    QRegion out;
    const auto add = [&](const QRectF& r) { out += r.translated(centre).toAlignedRect(); };
    if (!m_guard->hits().empty()) {
        // The lit cells only: a hit lights the part of the field its wave has reached.
        QRectF lit;
        // One pixel more than the drawn cell, for its antialiased edge; the sparks get the same
        // margin.
        const double reach = kCellDrawn + 1;
        for (const QPointF& at : cells()) {
            if (cellOpacity(at) <= 0)
                continue;
            const QRectF cell(at - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
            lit = lit.isNull() ? cell : (lit | cell);
        }
        if (!lit.isNull())
            add(lit);
    }
    for (const Threat& threat : m_guard->threats())
        add(threat.kind == Kind::snake ? snakeBounds(threat) : threatBounds(threat));
    QRectF sparks;
    for (const Spark& spark : m_guard->sparks()) {
        const double r = spark.radius + 1;
        const QRectF box(spark.position - QPointF(r, r), QSizeF(2 * r, 2 * r));
        sparks = sparks.isNull() ? box : (sparks | box);
    }
    if (!sparks.isNull())
        add(sparks);
    return out;
}

QRectF GuardPainter::bounds(const QSizeF& size) const {
    return QRectF(region(size).boundingRect());
}

} // namespace talvix::guard
