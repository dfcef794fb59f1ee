/*
 * Paints the flight scene from the current state of a Flight, which it only reads. paint clips to
 * the rounded panel, and paintScene then layers background, speed rays, clouds, sparkles, streaks,
 * the mascot with its afterimages, and the take-off rings. Costly parts are kept as images
 * together with the values they were made for, and are drawn again when those values no longer
 * match. The background and the mascot tolerate a small lag in time and thrust, so several frames
 * can share one drawing.
 */
#include "kit/scenes/flight_painter.h"

#include "kit/app_theme.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace talvix::flight {
namespace {

// Rounding down keeps the result in 0..1 for negative input too: -0.25 gives 0.75.
double frac(double x) {
    return x - std::floor(x);
}

// The brightest the centre glow gets (thrust 1); it is drawn fainter below that.
constexpr double kCentreBoost = 1.5;
// Steps of the main glow's turn to the safe colour: its image is made again at each step.
constexpr double kBlendSteps = 48;
// The slow layers (sky, glows, contour lines) are painted again after this much scene time
// (about 80 ms) or this change of thrust; every frame copies them.
constexpr double kBackgroundStep = 0.15;
constexpr double kBackgroundThrustStep = 0.02;
// The figure is drawn again after this much scene time (about 15 times a second, like a cartoon
// drawn on twos) or this change of thrust; in between, its last drawing moves with the anchor
// every frame. Drawing it is most of a frame's cost.
constexpr double kFigureStep = 0.12;
constexpr double kFigureThrustStep = 0.03;

double devicePixelRatio(const QPainter& painter) {
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

// Draws a glow image centred on `at`, scaled to `radius` (a plain copy when the image has that
// radius already: much cheaper than a scaled one).
void drawGlow(QPainter& painter, const QImage& image, const QPointF& at, double radius, double opacity = 1) {
    if (opacity <= 0)
        return;
    painter.save();
    // Multiplied into the painter's opacity, so a fade set by the caller still holds. Values above
    // 1, which an overshooting thrust can produce, are capped.
    painter.setOpacity(painter.opacity() * std::min(opacity, 1.0));
    const QSizeF logical = QSizeF(image.size()) / image.devicePixelRatio();
    // Image edges are rounded up to whole pixels, so an exact comparison would often miss. Radius
    // 100.3 at ratio 1 gives an image 201 wide against 200.6 wanted, which still counts as equal.
    if (std::abs(logical.width() - 2 * radius) < 1)
        painter.drawImage(at - QPointF(logical.width(), logical.height()) / 2, image);
    else
        painter.drawImage(QRectF(at - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), image);
    painter.restore();
}

// The point is the centre of the first, leftmost circle and not of the whole cloud. The winding
// rule keeps the overlaps of the three circles solid.
QPainterPath cloud(const QPointF& p, double r) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(p, r, r);
    path.addEllipse(p + QPointF(0.95 * r, -0.45 * r), 0.85 * r, 0.85 * r);
    path.addEllipse(p + QPointF(1.8 * r, 0.1 * r), 0.8 * r, 0.8 * r);
    return path;
}

} // namespace

// The flight is read at each paint, so it must not be null and has to live as long as painting
// goes on.
FlightPainter::FlightPainter(const Flight* flight, FlightColors colors, bool dark, double radius)
    : m_flight(flight), m_colors(std::move(colors)), m_dark(dark), m_radius(radius) {}

QColor FlightPainter::sky(bool dark) {
    return dark ? QColor(0x08, 0x17, 0x29) : QColor(0xE2, 0xEE, 0xF8);
}

bool FlightPainter::shouldRepaint(const FlightPainter& old) const {
    return old.m_flight != m_flight || old.m_dark != m_dark || !(old.m_colors == m_colors);
}

// Thrust is cut off at 0 because the spring can dip below it. It can also pass 1, so the brow and
// effort are capped before smooth, which falls again beyond 1. The frown is complete at a thrust
// of about 0.71, before effort peaks: thrust 0.5 gives a brow of 0.784 and an effort of 0.65.
caped::Pose FlightPainter::pose() const {
    const double d = std::max(m_flight->thrust(), 0.0);
    const double t = m_flight->time();
    caped::Pose pose;
    pose.tilt = 2 + 4 * d + 1.2 * std::sin(1.7 * t + 0.6);
    pose.stretchX = 1 + 0.06 * d;
    pose.stretchY = 1 - 0.04 * d;
    pose.reach = 0.8 * std::sin(2.4 * t) - 2 * d;
    pose.backReach = 1.2 * std::sin(3 * t);
    pose.nearLeg = -76 + 5 * std::sin(6.5 * t) - 6 * d;
    pose.farLeg = -64 + 5 * std::sin(6.5 * t + 1.3) - 6 * d;
    pose.tail = 22 + 6 * d + 5 * std::sin(m_flight->tailPhase());
    pose.head = 3 + 1.5 * std::sin(1.3 * t);
    pose.capePhase = m_flight->capePhase();
    pose.capeLift = -8 * d;
    pose.brow = smooth(std::min(1.4 * d, 1.0));
    pose.effort = 0.3 + 0.7 * smooth(std::min(d, 1.0));
    pose.time = t;
    // Scene time stops once the flight has settled, which could freeze a blink halfway; fading it
    // with settle leaves the eye open at rest.
    pose.blink = blink(t) * (1 - m_flight->settle());
    return pose;
}

// Fits 240 units into 62% of the width and 100 units into 60% of the height, and the tighter limit
// wins. At 760 by 220 these are about 1.96 and 1.32, so the scale is 1.32.
double FlightPainter::figureScale(const QSizeF& size) const {
    return std::min(0.62 * size.width() / 240, 0.6 * size.height() / 100);
}

// Returns where the mascot's own (0, 0) goes. As the figure is mirrored, adding 120 and taking off
// 84 units puts its point (120, 84) near 46% of the width and half the height. Full thrust moves
// it right by 9% of the width and halves the vertical bob.
QPointF FlightPainter::anchor(const QSizeF& size) const {
    const double w = size.width();
    const double h = size.height();
    const double d = std::max(m_flight->thrust(), 0.0);
    const double t = m_flight->time();
    const double s = figureScale(size);
    return QPointF(0.46 * w + 0.09 * w * d + 0.008 * w * std::sin(0.9 * t) + 120 * s,
                   0.5 * h + 0.022 * h * std::sin(1.7 * t) * (1 - 0.5 * d) - 84 * s);
}

const QImage& FlightPainter::sprite(Sprite& sprite, const QColor& inner, const QColor& middle, double radius,
                                    double dpr) {
    // The comparison is exact, so a radius or colour that changed a little per frame would rebuild
    // the image each time. Callers pass steady values and vary position, drawn size or opacity
    // instead.
    if (sprite.image.isNull() || sprite.inner != inner.rgba() || sprite.middle != middle.rgba() ||
        sprite.radius != radius || sprite.dpr != dpr) {
        sprite.inner = inner.rgba();
        sprite.middle = middle.rgba();
        sprite.radius = radius;
        sprite.dpr = dpr;
        // At least one pixel, so a tiny or zero radius still gives a valid image and gradient.
        const int edge = std::max(1, int(std::ceil(2 * radius * dpr)));
        sprite.image = QImage(edge, edge, QImage::Format_ARGB32_Premultiplied);
        sprite.image.fill(Qt::transparent);
        // Drawing happens in plain pixels at ratio 1, and the true ratio is set once the painter
        // has ended. Radius 50 at ratio 2 gives 200 pixels that then count as 100 units.
        sprite.image.setDevicePixelRatio(1);
        QPainter p(&sprite.image);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(edge / 2.0, edge / 2.0);
        QRadialGradient gradient(centre, edge / 2.0);
        gradient.setColorAt(0, inner);
        gradient.setColorAt(0.45, middle);
        // Alpha reaches 0 exactly at the edge of the disc, so the glow has no visible rim.
        gradient.setColorAt(1, caped::a(middle, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawEllipse(centre, edge / 2.0, edge / 2.0);
        p.end();
        sprite.image.setDevicePixelRatio(dpr);
    }
    return sprite.image;
}

// The caller draws the image at the cloud's position minus the offset, which brings the first
// circle's centre back to that position.
const FlightPainter::Cloud& FlightPainter::cloudSprite(int index, double radius, double dpr) {
    Cloud& c = m_clouds[index];
    if (c.image.isNull() || c.radius != radius || c.dpr != dpr || c.dark != m_dark) {
        c.radius = radius;
        c.dpr = dpr;
        c.dark = m_dark;
        // The three circles reach 1 R left, 2.6 R right, 1.3 R up and 1 R (+3 of shadow) down.
        c.offset = QPointF(radius + 2, 1.3 * radius + 2);
        // Two units of margin on each side, plus three below for the shadow. A radius of 22 needs
        // 83.2 by 57.6 units.
        const QSizeF logical(3.6 * radius + 4, 2.3 * radius + 7);
        c.image = QImage(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr)),
                         QImage::Format_ARGB32_Premultiplied);
        // Set before painting, so the circles below are given in logical units and come out sharp
        // at the device's resolution.
        c.image.setDevicePixelRatio(dpr);
        c.image.fill(Qt::transparent);
        QPainter p(&c.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(cloud(c.offset + QPointF(0, 3), radius),
                   caped::a(QColor(0x1A, 0x78, 0xC8), m_dark ? 0.1 : 0.14));
        p.fillPath(cloud(c.offset, radius),
                   m_dark ? caped::a(QColor(0xE1, 0xEE, 0xFF), 0.3) : caped::a(Qt::white, 0.95));
    }
    return c;
}

const QImage& FlightPainter::background(const QSizeF& size, double dpr) {
    const Flight& f = *m_flight;
    const double d = std::max(f.thrust(), 0.0);
    const double t = f.time();
    // Rounded to 48ths, so the main glow is recoloured in steps and not on each repaint: a
    // smoothed blend of 0.515 becomes 25/48, about 0.521.
    const double tint = std::round(smooth(f.doneBlend()) * kBlendSteps) / kBlendSteps;
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    // Size, ratio, theme, colours and tint must match exactly, while time and thrust may lag
    // within their steps. Once the flight has come to rest the same image serves frame after
    // frame.
    const bool fresh = m_background.size() == pixels && m_backgroundFor.dpr == dpr &&
                       m_backgroundFor.dark == m_dark && m_backgroundFor.colors == m_colors &&
                       m_backgroundFor.tint == tint && std::abs(m_backgroundFor.time - t) < kBackgroundStep &&
                       std::abs(m_backgroundFor.thrust - d) < kBackgroundThrustStep;
    if (fresh)
        return m_background;
    m_backgroundFor = {dpr, m_dark, m_colors, tint, t, d};
    // The buffer is reused while its pixel size stays the same; it needs no clearing because the
    // sky colour is opaque.
    if (m_background.size() != pixels)
        m_background = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_background.setDevicePixelRatio(dpr);
    const double w = size.width();
    const double h = size.height();
    const double big = std::max(w, h);
    const double small = std::min(w, h);
    const bool dark = m_dark;
    QPainter painter(&m_background);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), size), sky(dark));

    painter.fillRect(QRectF(QPointF(0, 0), size), sky(dark));

    // Three soft glows drifting slowly, each blurred once into an image.
    const double g = f.drift() * 2 * std::numbers::pi / 6;
    // The glows are weakened to 78% on the light sky.
    const double k = dark ? 1 : 0.78;
    const QColor mainGlow = mixColor(m_colors.brand, m_colors.safe, tint);
    // Only the position varies with the drift, so each slot keeps its image until the panel's
    // size, the colour or the pixel ratio changes. The middle of the gradient has 35% of the
    // centre's alpha.
    const auto drifting = [&](Sprite& slot, const QPointF& at, double radius, const QColor& color,
                              double alpha) {
        drawGlow(painter, sprite(slot, caped::a(color, alpha), caped::a(color, 0.35 * alpha), radius, dpr),
                 at, radius);
    };
    drifting(m_glows[0], QPointF((0.5 + 0.1 * std::sin(g)) * w, 0.45 * h + 18 * std::cos(g)), 0.72 * big,
             mainGlow, 0.3 * k);
    drifting(m_glows[1], QPointF((0.95 + 0.06 * std::cos(g)) * w, 0.08 * h + 22 * std::sin(g)), 0.55 * big,
             m_colors.brand, 0.24 * k);
    drifting(m_glows[2], QPointF((0.04 + 0.08 * std::sin(g + 2)) * w, 0.95 * h + 26 * std::cos(g + 1)),
             0.55 * big, m_colors.accent, 0.18 * k);

    // Contour lines.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(caped::a(dark ? QColor(Qt::white) : QColor(0x0B, 0x3A, 0x6E), 0.07), 1));
    const double flow = 0.25 * t * (1.1 * d + 0.32);
    QPolygonF contour;
    for (int i = 0; i < 5; ++i) {
        contour.clear();
        // Sampled every 8 units and starting outside the panel, so neither end of the line is
        // visible.
        for (double x = -10; x <= w + 10; x += 8) {
            // The baselines lie between 16% and 84% of the height. Each line makes one full wave
            // across the width, and the lower ones swing further, from 12 up to 24 units before
            // the small ripple is added.
            contour << QPointF(x, (0.16 + 0.17 * i) * h +
                                      (12 + 3 * i) *
                                          std::sin(2 * std::numbers::pi * x / w + 2 * g + 0.6 * i + flow) +
                                      3 * std::cos(x / 90 + i));
        }
        painter.drawPolyline(contour);
    }

    // Centre glow: its image is made at full strength and drawn fainter and at its radius.
    const QPointF c(0.5 * w + 0.04 * w * d, 0.5 * h);
    // The radius breathes with time and thrust, so it would defeat the image cache; the image
    // keeps the fixed radius of half the shorter side and is scaled when drawn.
    const double rc = small * (0.44 + 0.03 * d + 0.012 * std::sin(2 * t));
    const QImage& centre =
        sprite(m_glows[3], caped::a(m_colors.brand, (dark ? 0.3 : 0.22) * kCentreBoost),
               caped::a(m_colors.accent, (dark ? 0.16 : 0.12) * kCentreBoost), 0.5 * small, dpr);
    // Gives about 0.67 at rest and 1 at full thrust, undoing the boost built into the image's
    // colours: at rest the centre has its plain, unboosted alpha.
    drawGlow(painter, centre, c, rc, (1 + 0.5 * d) / kCentreBoost);

    return m_background;
}

// Returns the mascot's layer, redrawn if stale, or null when it would have no pixels. The picture
// may belong to an earlier anchor, so the caller has to place it using the origin and corner
// stored in m_layerFor.
const QImage* FlightPainter::figureLayer(const QPointF& origin, double s, double dpr) {
    const double t = m_flight->time();
    const double d = std::max(m_flight->thrust(), 0.0);
    // Settle is compared as well as time, because it fades the blink. The anchor is left out on
    // purpose: moving the finished picture is enough to follow it.
    const bool fresh = !m_layer.isNull() && m_layerFor.scale == s && m_layerFor.dpr == dpr &&
                       std::abs(m_layerFor.time - t) < kFigureStep &&
                       std::abs(m_layerFor.thrust - d) < kFigureThrustStep &&
                       std::abs(m_layerFor.settle - m_flight->settle()) < kFigureThrustStep;
    if (fresh)
        return &m_layer;
    // The figure reaches from about -25 to 275 units along and 0 to 170 down, turned and
    // stretched; mirrored, that is left of the anchor and below it.
    const QPointF from(std::floor((origin.x() - 275 * s) * dpr), std::floor(origin.y() * dpr));
    // Measured from the rounded-down corner, so the far edge is still covered. With scale and
    // ratio 1 and the anchor at x = 500, the layer spans 225 to 525, or 300 pixels.
    const QSize pixels(int(std::ceil((origin.x() + 25 * s) * dpr - from.x())),
                       int(std::ceil((origin.y() + 170 * s) * dpr - from.y())));
    if (pixels.isEmpty())
        return nullptr;
    // The layer grows but doesn't shrink, which avoids new allocations while the size wavers by a
    // pixel. It can thus be larger than the area in use, which is recorded as pixels.
    if (m_layer.width() < pixels.width() || m_layer.height() < pixels.height())
        m_layer = QImage(pixels.expandedTo(m_layer.size()), QImage::Format_ARGB32_Premultiplied);
    m_layer.setDevicePixelRatio(dpr);
    // The whole layer is cleared, since the last drawing would otherwise show through the
    // transparent parts around the new one.
    m_layer.fill(Qt::transparent);
    m_layerFor = {t, d, m_flight->settle(), s, dpr, origin, from / dpr, pixels};
    QPainter layer(&m_layer);
    layer.setRenderHint(QPainter::Antialiasing);
    // Shifts the scene so that the layer's corner is its origin; paintFigure can then use the same
    // anchor and scale as if it drew straight into the scene.
    layer.translate(-m_layerFor.topLeft);
    paintFigure(layer, origin, s, pose());
    return &m_layer;
}

void FlightPainter::paint(QPainter& painter, const QSizeF& size) {
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), size), m_radius, m_radius);
    // Intersecting keeps a clip that the caller has already set; replacing it could let the scene
    // spill outside.
    painter.setClipPath(clip, Qt::IntersectClip);
    paintScene(painter, size);
    painter.restore();
}

void FlightPainter::paintFigure(QPainter& painter, const QPointF& origin, double s, const caped::Pose& pose) {
    painter.save();
    painter.translate(origin);
    // The negative factor mirrors the figure about the anchor: larger x in its own units lies
    // further left on screen, and the snout points right.
    painter.scale(-s, s);
    caped::paintCapedMongoose(painter, pose);
    painter.restore();
}

void FlightPainter::paintScene(QPainter& painter, const QSizeF& size) {
    const Flight& f = *m_flight;
    const double w = size.width();
    const double h = size.height();
    const double big = std::max(w, h);
    const double d = std::max(f.thrust(), 0.0);
    const double t = f.time();
    const bool dark = m_dark;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double dpr = devicePixelRatio(painter);
    painter.drawImage(QPointF(0, 0), background(size, dpr));
    const QPointF c(0.5 * w + 0.04 * w * d, 0.5 * h);

    // Speed rays bursting from the centre.
    if (d > 0.02) {
        for (int i = 0; i < 28; ++i) {
            // Multiples of the golden ratio's fraction spread the rays' starting points without a
            // visible pattern, and the same ray gets the same value in each frame.
            const double fi = frac(0.618034 * i);
            // The ray's progress from the inner circle outwards, wrapping back to 0. Ray 1 at time
            // 1 has 0.618 + 0.9 = 1.518, so it is about 52% of the way out.
            const double q = frac(fi + 0.9 * t);
            const double angle = 2 * std::numbers::pi * i / 28 + 0.4 * fi;
            const double r1 = 40 + 0.62 * big * q;
            const double r2 = r1 + 14 + 46 * q * d;
            const QPointF u(std::cos(angle), std::sin(angle));
            const QColor color = (i % 2) ? m_colors.accent : m_colors.brand;
            // The alpha falls to nothing as the progress nears 1, so a ray has faded out by the
            // time it wraps to the centre.
            painter.setPen(
                QPen(caped::a(color, (1 - q) * (dark ? 0.55 : 0.45) * d), 2.2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(c + u * r1, c + u * r2);
        }
    }

    // Clouds with their shadows, each drawn once into an image of its size.
    const double cloudScale = std::max(w / 760, 0.7);
    for (int i = 0; i < int(f.puffs().size()); ++i) {
        const Puff& puff = f.puffs()[size_t(i)];
        // The radius depends on the puff's fixed size and the panel's width, not on its position,
        // so drifting clouds reuse their images.
        const Cloud& sprite = cloudSprite(i, 22 * puff.size * cloudScale, dpr);
        painter.drawImage(QPointF(puff.x * w, puff.y * h) - sprite.offset, sprite.image);
    }
    painter.setPen(Qt::NoPen);

    // Sparkles.
    for (const Spark& spark : f.sparks()) {
        // The wave dips to -0.1, and the colour helper clamps that to 0, so a sparkle is gone for
        // a short part of each cycle. The peak is 0.72 at thrust 1.
        const double alpha = (0.25 + 0.35 * std::sin(spark.phase + 3 * t)) * (0.6 + 0.6 * d);
        painter.setBrush(caped::a(spark.phase > 3 ? m_colors.accent : QColor(Qt::white), alpha));
        painter.drawEllipse(QPointF(spark.x * w, spark.y * h), spark.radius, spark.radius);
    }

    // Streaks, bright at their leading (left) end.
    const double streakScale = std::max(w / 760, 0.8);
    for (const Streak& streak : f.streaks()) {
        const QPointF from(streak.x * w, streak.y * h);
        // Thrust stretches the streaks: a length value of 0.5 gives 44 units at rest and 140.8 at
        // thrust 1, at scale 1.
        const QPointF to = from + QPointF((24 + 40 * streak.length) * (1 + 2.2 * d) * streakScale, 0);
        // Made anew for each streak because its ends must match the line's current position, or
        // the bright end would not travel with it.
        QLinearGradient gradient(from, to);
        gradient.setColorAt(0, caped::a(m_colors.accent, 0.25 + 0.55 * d));
        gradient.setColorAt(1, caped::a(m_colors.accent, 0));
        painter.setPen(QPen(QBrush(gradient), streak.width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(from, to);
    }

    // The mascot, mirrored to face right, drawn into a layer that the two faded afterimages
    // behind it copy too.
    const double s = figureScale(size);
    const QPointF origin = anchor(size);
    if (const QImage* layer = figureLayer(origin, s, dpr)) {
        // The layer may have been drawn a frame earlier: it follows the anchor by whole pixels.
        const QPointF shift = QPointF(std::round((origin.x() - m_layerFor.origin.x()) * dpr),
                                      std::round((origin.y() - m_layerFor.origin.y()) * dpr)) /
                              dpr;
        const QPointF topLeft = m_layerFor.topLeft + shift;
        // Given in image pixels, not logical units. It limits the copy to the part in use, as the
        // layer can be larger.
        const QRectF source(QPointF(0, 0), QSizeF(m_layerFor.pixels));
        if (d >= 0.04) {
            // The fainter, farther copy is drawn first so that the nearer one lies over it. At
            // scale and thrust 1 they trail by 68 and 34 units, with opacities 0.1 and 0.18.
            for (const auto& [lag, opacity] : {std::pair{0.34, 0.1}, std::pair{0.17, 0.18}}) {
                painter.save();
                painter.setOpacity(opacity * std::min(d, 1.0));
                painter.drawImage(topLeft - QPointF(200 * lag * s * d, 0), *layer, source);
                painter.restore();
            }
        }
        painter.drawImage(topLeft, *layer, source);
    }

    // Take-off rings sweeping back along the arm.
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 2; ++i) {
        const double v = f.rings()[size_t(i)];
        // A ring at or below 0 is still waiting, and one at 1 has finished.
        if (!(v > 0 && v < 1))
            continue;
        // Starts fast and slows down: halfway through its time a ring has covered 87.5% of its
        // growth and travel.
        const double q = 1 - std::pow(1 - v, 3);
        painter.setPen(
            QPen(caped::a(i == 0 ? m_colors.accent : m_colors.brand, 0.9 * (1 - v)), 0.8 + 3.5 * (1 - v)));
        // The centre moves from 16 units in front of the anchor to 24 behind it, at the height of
        // the leading arm, while the radii grow from 6 by 20 to 24 by 80 units.
        painter.drawEllipse(QPointF(origin.x() + 16 * s - 40 * s * q, origin.y() + 76 * s), (6 + 18 * q) * s,
                            (20 + 60 * q) * s);
    }
    painter.restore();
}

} // namespace talvix::flight
