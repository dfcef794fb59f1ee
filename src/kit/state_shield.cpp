#include "kit/state_shield.h"

#include "kit/app_theme.h"
#include "kit/brand_art.h"
#include "kit/curves.h"
#include "kit/motion.h"
#include "kit/paced_loop.h"
#include "kit/shadow.h"
#include "kit/tween.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

namespace talvix {
namespace {

enum Layer { Base, Pulse, Ring, Wave };
constexpr double kWaveScale = 1.27; // the expanding ring's mask is drawn at this scale, then resized
constexpr double kFrozenBeat = 0.6;

QImage blurredFill(const QPainterPath& path, QSize pixels, double dpr, double sigma) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(dpr, dpr);
    p.fillPath(path, Qt::white);
    p.end();
    blurImage(image, sigma * dpr);
    return image;
}

QImage blurredStroke(const QPainterPath& path, double width, QSize pixels, double dpr, double sigma) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(dpr, dpr);
    p.strokePath(path, QPen(Qt::white, width));
    p.end();
    blurImage(image, sigma * dpr);
    return image;
}

// Two blurred fills of the crest (outer, then inner) at their opacities, in one mask.
QImage glowMask(const QPointF& centre, double art, QSize pixels, double dpr, double outer, double inner) {
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter p(&mask);
    p.setOpacity(outer);
    p.drawImage(0, 0, blurredFill(crestOutline(centre, art, 1.6), pixels, dpr, 0.2 * art));
    p.setOpacity(inner);
    p.drawImage(0, 0, blurredFill(crestOutline(centre, art, 1.32), pixels, dpr, 0.13 * art));
    p.end();
    return mask;
}

} // namespace

StateShield::StateShield(ProtectionState state, double size, bool scanning, QWidget* parent)
    : QWidget(parent), m_state(state), m_previous(state), m_size(size), m_scanning(scanning) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int edge = int(std::ceil(1.45 * size));
    setFixedSize(edge, edge);
    m_color = m_colorTarget = stateColor();
    m_pace = new PacedLoop(periodFor(state), false, this);
    m_sweep = new Tween(2200, QEasingCurve(QEasingCurve::Linear), this, Tween::WhenGated::Hold);
    m_sweep->setStartValue(0.0);
    m_sweep->setEndValue(1.0);
    m_sweep->setLoopCount(-1);
    m_colorTween = new Tween(800, QEasingCurve(QEasingCurve::Linear), this);
    m_fadeTween = new Tween(500, QEasingCurve(QEasingCurve::Linear), this);
    connect(m_pace, &PacedLoop::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_sweep, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_colorTween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_color = v.value<QColor>();
        update();
    });
    connect(m_fadeTween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_fade = v.toDouble();
        update();
    });
    connect(&Motion::instance(), &Motion::changed, this, [this] {
        sync();
        update();
    });
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        // The theme's own 450 ms change already moves the colour; follow it directly.
        if (m_colorTween->state() != QAbstractAnimation::Running)
            m_color = m_colorTarget = stateColor();
        update();
    });
    sync();
}

StateShield::~StateShield() {
    m_pace->stop();
}

int StateShield::periodFor(ProtectionState state) {
    switch (state.value()) {
    case ProtectionState::attention:
        return 1800;
    case ProtectionState::threat:
        return 1100;
    default:
        return 2800;
    }
}

QColor StateShield::stateColor() const {
    return shield().*(m_state.colorRole());
}

QSize StateShield::sizeHint() const {
    return size();
}

void StateShield::setState(ProtectionState state) {
    if (state == m_state)
        return;
    m_previous = m_state;
    m_state = state;
    m_colorTarget = stateColor();
    m_colorTween->play(m_color, m_colorTarget);
    m_fadeTween->play(0.0, 1.0);
    sync();
    update();
}

void StateShield::setScanning(bool scanning) {
    if (scanning == m_scanning)
        return;
    m_scanning = scanning;
    syncComet();
    update();
}

bool StateShield::animate() const {
    return m_state != ProtectionState::off && !Motion::instance().reducedMotion();
}

bool StateShield::beating() const {
    return m_pace->running();
}

bool StateShield::cometRunning() const {
    return m_sweep->state() == QAbstractAnimation::Running;
}

double StateShield::beat() const {
    if (Motion::instance().reducedMotion())
        return kFrozenBeat;
    return m_pace->value();
}

void StateShield::sync() {
    m_pace->setPeriod(periodFor(m_state));
    const bool off = m_state == ProtectionState::off;
    m_pace->run(!off && isVisible() && Motion::instance().animate());
    if (off)
        m_pace->setValue(kFrozenBeat); // the off shield shows a frozen beat
    syncComet();
}

void StateShield::syncComet() {
    const bool want = m_scanning && isVisible();
    if (!want)
        m_sweep->hold(); // keeps its value; nothing of it is drawn while not scanning
    else if (m_sweep->state() == QAbstractAnimation::Stopped)
        m_sweep->play();
    else
        m_sweep->proceed();
}

void StateShield::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sync();
}

void StateShield::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    sync();
}

const QPixmap& StateShield::layer(int which, double dpr) {
    const double edge = 1.45 * m_size;
    const double art = 0.8 * m_size;
    if (m_maskDpr != dpr) {
        m_maskDpr = dpr;
        const QSize pixels(int(std::ceil(edge * dpr)), int(std::ceil(edge * dpr)));
        const QPointF c(edge / 2, edge / 2);
        m_masks[Base] = glowMask(c, art, pixels, dpr, 0.12, 0.34);
        m_masks[Pulse] = glowMask(c, art, pixels, dpr, 0.08, 0.18);
        m_masks[Ring] = blurredStroke(crestOutline(c, art, 1.0), 7, pixels, dpr, 8);
        m_masks[Wave] =
            blurredStroke(crestOutline(c, art, kWaveScale), 3.5 * kWaveScale / 1.27, pixels, dpr, 3.5);
        for (QRgb& rgba : m_tintedFor)
            rgba = 0;
    }
    if (m_tintedFor[which] != m_color.rgba() || m_tinted[which].isNull()) {
        QImage image = tinted(m_masks[which], m_color);
        image.setDevicePixelRatio(dpr);
        m_tinted[which] = QPixmap::fromImage(image);
        m_tintedFor[which] = m_color.rgba();
    }
    return m_tinted[which];
}

void StateShield::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double dpr = devicePixelRatioF();
    const double edge = 1.45 * m_size;
    const double art = 0.8 * m_size;
    const QPointF centre(edge / 2, edge / 2);
    const QRectF all(0, 0, edge, edge);
    const bool dark = AppTheme::instance().isDark();
    const bool moving = animate();
    const double a = (dark ? 1.0 : 0.8) * (moving ? 1.0 : 0.6);
    const double b = beat();

    p.setOpacity(a);
    p.drawPixmap(all, layer(Base, dpr), QRectF(layer(Base, dpr).rect()));
    p.setOpacity(a * curves::beep(b));
    p.drawPixmap(all, layer(Pulse, dpr), QRectF(layer(Pulse, dpr).rect()));
    p.setOpacity((0.35 + 0.3 * curves::beep(b)) * a);
    p.drawPixmap(all, layer(Ring, dpr), QRectF(layer(Ring, dpr).rect()));
    if (moving) {
        const double k = 1.06 + 0.42 * curves::easeOut().valueForProgress(b);
        const double f = k / kWaveScale;
        const QRectF grown(centre.x() - edge * f / 2, centre.y() - edge * f / 2, edge * f, edge * f);
        p.setOpacity(0.6 * a * std::pow(1 - b, 1.8));
        p.drawPixmap(grown, layer(Wave, dpr), QRectF(layer(Wave, dpr).rect()));
    }
    p.setOpacity(1);
    if (m_scanning)
        paintComet(p, centre, art);

    // The state pictures cross-fade: ease-out for the incoming one, ease-in for the outgoing.
    const QRectF picture(centre.x() - art / 2, centre.y() - art / 2, art, art);
    auto drawPicture = [&](ProtectionState state, double opacity) {
        if (opacity <= 0)
            return;
        const QPixmap pixmap = brandPixmap(state.picture(), picture.size(), dpr);
        p.setOpacity(opacity);
        p.drawPixmap(picture, pixmap, QRectF(pixmap.rect()));
    };
    if (m_fade < 1)
        drawPicture(m_previous, curves::easeIn().valueForProgress(1 - m_fade));
    drawPicture(m_state, curves::easeOut().valueForProgress(m_fade));
}

void StateShield::paintComet(QPainter& p, const QPointF& centre, double art) {
    const QPainterPath outline = crestOutline(centre, art, 1.04);
    const QList<QPolygonF> contours = outline.toSubpathPolygons();
    if (contours.isEmpty() || contours.first().size() < 2)
        return;
    const QPolygonF& line = contours.first();
    std::vector<double> at(size_t(line.size()), 0.0);
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF d = line[i] - line[i - 1];
        at[size_t(i)] = at[size_t(i - 1)] + std::hypot(d.x(), d.y());
    }
    const double total = at.back();
    if (total <= 0)
        return;
    // The part of the contour between two lengths, as a polyline.
    auto part = [&](double from, double to) {
        QPolygonF out;
        from = std::clamp(from, 0.0, total);
        to = std::clamp(to, 0.0, total);
        if (to <= from)
            return out;
        auto point = [&](double s) {
            auto it = std::lower_bound(at.begin(), at.end(), s);
            const qsizetype i = std::max<qsizetype>(1, std::distance(at.begin(), it));
            const double span = at[size_t(i)] - at[size_t(i - 1)];
            const double t = span > 0 ? (s - at[size_t(i - 1)]) / span : 0;
            return line[i - 1] + (line[i] - line[i - 1]) * t;
        };
        out << point(from);
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (at[size_t(i)] > from && at[size_t(i)] < to)
                out << line[i];
        }
        out << point(to);
        return out;
    };
    const double v = m_sweep->currentValue().toDouble();
    const double head = v * total;
    const double length = 0.22 * total;
    const QColor bright = mixColor(m_color, Qt::white, 0.4);
    // A soft stroke in three passes stands in for the blur of the comet's segments.
    const struct {
        double width;
        double share;
    } passes[] = {{8.0, 0.16}, {5.0, 0.3}, {3.0, 0.85}};
    for (int i = 0; i < 14; ++i) {
        const double start = head - (i + 1) * length / 14;
        const double end = head - i * length / 14;
        const int alpha = int(std::floor((1 - i / 14.0) * 0.9 * 255 + 0.5));
        QList<QPolygonF> pieces;
        if (start < 0) {
            pieces << part(start + total, total);
            pieces << part(0, std::max(0.0, end));
        } else {
            pieces << part(start, end);
        }
        for (const auto& pass : passes) {
            QColor c = bright;
            c.setAlpha(int(alpha * pass.share));
            QPen pen(c, pass.width);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            for (const QPolygonF& piece : pieces) {
                if (piece.size() >= 2)
                    p.drawPolyline(piece);
            }
        }
    }
}

} // namespace talvix
