#include "kit/state_shield.h"

#include "kit/app_theme.h"
#include "kit/brand_art.h"
#include "kit/curves.h"
#include "kit/motion.h"
#include "kit/paced_loop.h"
#include "kit/pooled_paint.h"
#include "kit/shadow.h"
#include "kit/tween.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <atomic>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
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
    blurCoverage(image, sigma * dpr);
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
    blurCoverage(image, sigma * dpr);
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

// x / 255, rounded, for x up to 255 * 255.
inline uint div255(uint x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

#if defined(__SSE2__) || defined(_M_X64)
// The same in eight 16-bit lanes.
inline __m128i div255x8(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}
#endif

// `out` (ARGB32 premultiplied, the masks' size) filled with three Alpha8 masks painted over each
// other at opacities (0..255) in one premultiplied `color`: layers of one colour come to that
// colour at their joint coverage, so no tinted copy of each is needed. Eight pixels at a time:
// a plain loop took four times as long as the painter's three blends.
void composeSteady(const QImage* masks, const std::array<uint, 3>& opacity, QRgb color, QImage& out) {
    const int width = out.width();
    for (int y = 0; y < out.height(); ++y) {
        const uchar* m0 = masks[0].constScanLine(y);
        const uchar* m1 = masks[1].constScanLine(y);
        const uchar* m2 = masks[2].constScanLine(y);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        int x = 0;
#if defined(__SSE2__) || defined(_M_X64)
        const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
        const __m128i o0 = _mm_set1_epi16(short(opacity[0])), o1 = _mm_set1_epi16(short(opacity[1])),
                      o2 = _mm_set1_epi16(short(opacity[2]));
        const __m128i cb = _mm_set1_epi16(short(qBlue(color))), cg = _mm_set1_epi16(short(qGreen(color))),
                      cr = _mm_set1_epi16(short(qRed(color))), ca = _mm_set1_epi16(short(qAlpha(color)));
        const auto load = [&zero](const uchar* at) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), zero);
        };
        for (; x + 8 <= width; x += 8) {
            __m128i c = div255x8(_mm_mullo_epi16(load(m0 + x), o0));
            const __m128i c1 = div255x8(_mm_mullo_epi16(load(m1 + x), o1));
            c = _mm_add_epi16(c, div255x8(_mm_mullo_epi16(c1, _mm_sub_epi16(full, c))));
            const __m128i c2 = div255x8(_mm_mullo_epi16(load(m2 + x), o2));
            c = _mm_add_epi16(c, div255x8(_mm_mullo_epi16(c2, _mm_sub_epi16(full, c))));
            // Each lane's blue and green, and red and alpha, then interleaved into pixels.
            const __m128i bg = _mm_or_si128(div255x8(_mm_mullo_epi16(c, cb)),
                                            _mm_slli_epi16(div255x8(_mm_mullo_epi16(c, cg)), 8));
            const __m128i ra = _mm_or_si128(div255x8(_mm_mullo_epi16(c, cr)),
                                            _mm_slli_epi16(div255x8(_mm_mullo_epi16(c, ca)), 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x), _mm_unpacklo_epi16(bg, ra));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x + 4), _mm_unpackhi_epi16(bg, ra));
        }
#endif
        for (; x < width; ++x) {
            uint c = div255(m0[x] * opacity[0]);
            c += div255(div255(m1[x] * opacity[1]) * (255 - c));
            c += div255(div255(m2[x] * opacity[2]) * (255 - c));
            line[x] = qRgba(int(div255(qRed(color) * c)), int(div255(qGreen(color) * c)),
                            int(div255(qBlue(color) * c)), int(div255(qAlpha(color) * c)));
        }
    }
}

// The squares (of kTile pixels, grown by a pixel for the resampling) that hold any pixel of
// `mask`, merged into rectangles.
QList<QRect> paintedTiles(const QImage& mask) {
    constexpr int kTile = 8;
    QRegion tiles;
    for (int y = 0; y < mask.height(); y += kTile) {
        const int rows = std::min(kTile, mask.height() - y);
        for (int x = 0; x < mask.width(); x += kTile) {
            const int columns = std::min(kTile, mask.width() - x);
            bool any = false;
            for (int row = 0; row < rows && !any; ++row) {
                const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y + row)) + x;
                any = std::any_of(line, line + columns, [](QRgb px) { return qAlpha(px) != 0; });
            }
            if (any)
                tiles += QRect(x - 1, y - 1, columns + 2, rows + 2);
        }
    }
    return QList<QRect>(tiles.begin(), tiles.end());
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
    // The comet repaints only the stretch of the outline it leaves and the one it enters.
    connect(m_sweep, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { sweepMoved(v.toDouble()); });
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
    m_cometDirty = QRect();
    if (!scanning) {
        // Nothing of the comet is drawn until the next scan.
        m_sprites.reset();
        m_spritesPending = false;
        m_cometShown = false;
        ++m_spriteJob;
    }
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
    // Off screen (page left, window hidden or minimised) the pictures only take memory; the
    // next paint makes them again.
    for (QImage& mask : m_masks)
        mask = QImage();
    m_maskDpr = 0;
    m_waveTiles.clear();
    m_waveTinted = QImage();
    m_waveTintedFor = 0;
    m_glowFrame = QImage();
    m_glowKey = GlowKey();
    if (m_sprites || m_spritesPending) {
        m_sprites.reset();
        m_spritesPending = false;
        ++m_spriteJob; // a batch still being made is dropped when it arrives
    }
}

const QImage& StateShield::mask(int which, double dpr) {
    const double edge = 1.45 * m_size;
    const double art = 0.8 * m_size;
    if (m_maskDpr != dpr) {
        m_maskDpr = dpr;
        const QSize pixels(int(std::ceil(edge * dpr)), int(std::ceil(edge * dpr)));
        const QPointF c(edge / 2, edge / 2);
        // The masks are white: only their alpha is kept (a quarter of the memory), which is all
        // that the coverage reads.
        const auto alphaOf = [](const QImage& mask) { return mask.convertToFormat(QImage::Format_Alpha8); };
        m_masks[Base] = alphaOf(glowMask(c, art, pixels, dpr, 0.12, 0.34));
        m_masks[Pulse] = alphaOf(glowMask(c, art, pixels, dpr, 0.08, 0.18));
        m_masks[Ring] = alphaOf(blurredStroke(crestOutline(c, art, 1.0), 7, pixels, dpr, 8));
        const QImage wave =
            blurredStroke(crestOutline(c, art, kWaveScale), 3.5 * kWaveScale / 1.27, pixels, dpr, 3.5);
        m_waveTiles = paintedTiles(wave);
        m_masks[Wave] = alphaOf(wave);
        for (QImage& mask : m_masks)
            mask.setDevicePixelRatio(dpr);
    }
    return m_masks[which];
}

void StateShield::paintGlows(QImage& frame, double b, double a, bool moving, double dpr) {
    const double edge = 1.45 * m_size;
    const QPointF centre(edge / 2, edge / 2);
    // The steady layers lie pixel for pixel on the frame (their masks are made at the widget's
    // pixel size with the same centre): composed in one pass, straight in their colour.
    mask(Base, dpr); // makes the masks at this pixel ratio
    const auto level = [](double opacity) { return uint(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)); };
    composeSteady(m_masks, {level(a), level(a * curves::beep(b)), level((0.35 + 0.3 * curves::beep(b)) * a)},
                  qPremultiply(m_color.rgba()), frame);
    if (moving) {
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        const double k = 1.06 + 0.42 * curves::easeOut().valueForProgress(b);
        const double f = k / kWaveScale;
        const QRectF grown(centre.x() - edge * f / 2, centre.y() - edge * f / 2, edge * f, edge * f);
        p.setOpacity(0.6 * a * std::pow(1 - b, 1.8));
        if (m_waveTintedFor != m_color.rgba() || m_waveTinted.isNull()) {
            m_waveTinted = tinted(mask(Wave, dpr), m_color);
            m_waveTinted.setDevicePixelRatio(dpr);
            m_waveTintedFor = m_color.rgba();
        }
        const QImage& wave = m_waveTinted;
        // Resampled only where the ring's mask has pixels, one rectangle at a time (a few rows
        // each, which the raster engine fills at once rather than sharing out to its threads).
        QTransform toGrown;
        toGrown.translate(grown.x(), grown.y());
        toGrown.scale(grown.width() / wave.width(), grown.height() / wave.height());
        QRegion where;
        for (const QRect& tile : m_waveTiles)
            where += toGrown.mapRect(QRectF(tile)).toAlignedRect();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const QRect& clip : where) {
            p.setClipRect(clip);
            p.drawImage(grown, wave, QRectF(wave.rect()));
        }
        p.setClipping(false);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
}

void StateShield::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // No smooth-pixmap hint for the blits below: with it the raster engine leaves its fast
    // image blending for the general path even when nothing is resampled. Only the expanding
    // ring, which is scaled, takes it.
    const double dpr = devicePixelRatioF();
    const double edge = 1.45 * m_size;
    const double art = 0.8 * m_size;
    const QPointF centre(edge / 2, edge / 2);
    const bool dark = AppTheme::instance().isDark();
    const bool moving = animate();
    const double a = (dark ? 1.0 : 0.8) * (moving ? 1.0 : 0.6);
    const double b = beat();

    // The glows change only with the beat (about 12 times a second), the colour and the theme;
    // the scene around the shield and the comet repaint parts of it far more often, and those
    // repaints blit the glows as composed for the beat shown.
    const GlowKey key{b, m_color.rgba(), dark, moving, dpr};
    if (m_glowFrame.isNull() || !(key == m_glowKey)) {
        const QSize pixels(int(std::ceil(edge * dpr)), int(std::ceil(edge * dpr)));
        if (m_glowFrame.size() != pixels)
            m_glowFrame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_glowFrame.setDevicePixelRatio(dpr);
        paintPooled([&] { paintGlows(m_glowFrame, b, a, moving, dpr); });
        m_glowKey = key;
    }
    p.drawImage(QPointF(0, 0), m_glowFrame);
    p.setOpacity(1);
    if (m_scanning)
        paintComet(p);

    // The state pictures cross-fade: ease-out for the incoming one, ease-in for the outgoing.
    const QRectF picture(centre.x() - art / 2, centre.y() - art / 2, art, art);
    auto drawPicture = [&](ProtectionState state, double opacity) {
        if (opacity <= 0)
            return;
        const QPixmap pixmap = brandPixmap(state.picture(), picture.size(), dpr);
        p.setOpacity(opacity);
        // On whole device pixels and at its own size: a plain blit, not a resampled picture.
        const QPointF at(std::round(picture.x() * dpr) / dpr, std::round(picture.y() * dpr) / dpr);
        p.drawPixmap(at, pixmap);
    };
    if (m_fade < 1)
        drawPicture(m_previous, curves::easeIn().valueForProgress(1 - m_fade));
    drawPicture(m_state, curves::easeOut().valueForProgress(m_fade));
}

// The comet's contour and the length along it at each point.
struct CometPath {
    QPolygonF line;
    std::vector<double> at;
    double total() const { return at.empty() ? 0.0 : at.back(); }
};

// One position's picture of the comet: its pixels and where its top left stands (logical).
struct CometSprite {
    QImage image;
    QPoint at;
};

// The pictures of one batch, made by a few pool tasks side by side. The owner and the job are
// read on the UI thread only, once the last task is done.
struct SpriteBatch {
    std::vector<CometSprite> sprites;
    std::atomic<int> tasksLeft{0};
    QPointer<StateShield> owner;
    quint64 job = 0;
};

namespace {

std::shared_ptr<const CometPath> makeCometPath(double size) {
    auto path = std::make_shared<CometPath>();
    const double edge = 1.45 * size;
    const QList<QPolygonF> contours =
        crestOutline(QPointF(edge / 2, edge / 2), 0.8 * size, 1.04).toSubpathPolygons();
    if (contours.isEmpty() || contours.first().size() < 2)
        return path;
    path->line = contours.first();
    path->at.assign(size_t(path->line.size()), 0.0);
    for (qsizetype i = 1; i < path->line.size(); ++i) {
        const QPointF d = path->line[i] - path->line[i - 1];
        path->at[size_t(i)] = path->at[size_t(i - 1)] + std::hypot(d.x(), d.y());
    }
    return path;
}

// The part of the contour between two lengths, as a polyline.
QPolygonF cometPart(const CometPath& path, double from, double to) {
    QPolygonF out;
    const double total = path.total();
    from = std::clamp(from, 0.0, total);
    to = std::clamp(to, 0.0, total);
    if (to <= from)
        return out;
    const auto& at = path.at;
    auto point = [&](double s) {
        auto it = std::lower_bound(at.begin(), at.end(), s);
        const qsizetype i = std::max<qsizetype>(1, std::distance(at.begin(), it));
        const double span = at[size_t(i)] - at[size_t(i - 1)];
        const double t = span > 0 ? (s - at[size_t(i - 1)]) / span : 0;
        return path.line[i - 1] + (path.line[i] - path.line[i - 1]) * t;
    };
    out << point(from);
    for (auto it = std::upper_bound(at.begin(), at.end(), from); it != at.end() && *it < to; ++it)
        out << path.line[std::distance(at.begin(), it)];
    out << point(to);
    return out;
}

// What the comet covers at v: its stretch of the contour, grown by half the widest stroke (8)
// with its round caps and a pixel for the antialiasing, within `clip`.
QRect cometBox(const CometPath& path, double v, const QRect& clip) {
    const double total = path.total();
    if (total <= 0)
        return {};
    const double head = v * total;
    const double tail = head - 0.22 * total;
    QRectF box;
    if (tail < 0)
        box = cometPart(path, tail + total, total).boundingRect() |
              cometPart(path, 0, std::max(0.0, head)).boundingRect();
    else
        box = cometPart(path, tail, head).boundingRect();
    return box.adjusted(-5, -5, 5, 5).toAlignedRect() & clip;
}

void strokeComet(QPainter& p, const CometPath& path, double v, const QColor& color) {
    const double total = path.total();
    if (total <= 0)
        return;
    const double head = v * total;
    const double length = 0.22 * total;
    const QColor bright = mixColor(color, Qt::white, 0.4);
    // A soft stroke in three passes stands in for the blur of the comet's segments.
    const struct {
        double width;
        double share;
    } passes[] = {{8.0, 0.16}, {5.0, 0.3}, {3.0, 0.85}};
    for (int i = 0; i < 14; ++i) {
        const double start = head - (i + 1) * length / 14;
        const double end = head - i * length / 14;
        const int alpha = int(std::floor((1 - i / 14.0) * 0.9 * 255 + 0.5));
        QPolygonF pieces[2];
        if (start < 0) {
            pieces[0] = cometPart(path, start + total, total);
            pieces[1] = cometPart(path, 0, std::max(0.0, end));
        } else {
            pieces[0] = cometPart(path, start, end);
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

// The picture of position `step`, stroked as it would be on the widget (any thread).
CometSprite makeCometSprite(const CometPath& path, int step, const QColor& color, double dpr,
                            const QRect& clip) {
    CometSprite sprite;
    const double v = double(step) / StateShield::kCometSteps;
    const QRect box = cometBox(path, v, clip);
    if (box.isEmpty())
        return sprite;
    sprite.at = box.topLeft();
    sprite.image = QImage(QSize(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr))),
                          QImage::Format_ARGB32_Premultiplied);
    sprite.image.setDevicePixelRatio(dpr);
    sprite.image.fill(Qt::transparent);
    QPainter q(&sprite.image);
    q.setRenderHint(QPainter::Antialiasing);
    q.translate(-QPointF(box.topLeft()));
    strokeComet(q, path, v, color);
    return sprite;
}

constexpr int kSpriteTasks = 4;

} // namespace

double StateShield::cometStep(double v) {
    const double step = std::floor(v * kCometSteps + 0.5);
    return std::fmod(step, double(kCometSteps)) / kCometSteps;
}

QRect StateShield::cometBounds(double v) {
    if (!m_cometPath)
        m_cometPath = makeCometPath(m_size);
    return cometBox(*m_cometPath, v, rect());
}

void StateShield::sweepMoved(double v) {
    if (!m_scanning || !isVisible())
        return;
    const QRect now = cometBounds(cometStep(v));
    const QRect dirty = m_cometDirty.isEmpty() ? now : (now.isEmpty() ? m_cometDirty : m_cometDirty | now);
    m_cometDirty = now;
    if (!dirty.isEmpty())
        update(dirty);
}

int StateShield::cometSpriteCount() const {
    if (!m_sprites)
        return 0;
    return int(std::count_if(m_sprites->begin(), m_sprites->end(),
                             [](const CometSprite& s) { return !s.image.isNull(); }));
}

bool StateShield::waitForCometSprites(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (m_spritesPending && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !m_spritesPending;
}

void StateShield::makeSprites(double dpr) {
    // Pictures made before (another colour or pixel ratio) are replaced: until the new ones are
    // there the comet is stroked directly. On a scan's first frames there were none: the comet
    // then waits for them (a frame or two, within the progress panel's entrance).
    m_strokeWhileMaking = m_cometShown;
    m_sprites.reset();
    m_spritesFor = m_color.rgba();
    m_spritesDpr = dpr;
    m_spritesPending = true;
    const std::shared_ptr<const CometPath> path = m_cometPath;
    const QColor color = m_color;
    const QRect clip = rect();
    auto batch = std::make_shared<SpriteBatch>();
    batch->sprites.resize(kCometSteps);
    batch->tasksLeft = kSpriteTasks;
    batch->owner = this;
    batch->job = ++m_spriteJob;
    // Made on pool threads: there Qt's raster engine fills spans itself rather than handing
    // them out to its pool again, which costs far more than the filling for strokes this small.
    for (int task = 0; task < kSpriteTasks; ++task) {
        QThreadPool::globalInstance()->start([path, color, dpr, clip, batch, task] {
            for (int step = task; step < kCometSteps; step += kSpriteTasks)
                batch->sprites[size_t(step)] = makeCometSprite(*path, step, color, dpr, clip);
            if (--batch->tasksLeft != 0)
                return;
            QCoreApplication* app = QCoreApplication::instance();
            if (!app)
                return;
            QMetaObject::invokeMethod(
                app, [batch] { StateShield::takeSprites(batch); }, Qt::QueuedConnection);
        });
    }
}

void StateShield::takeSprites(const std::shared_ptr<SpriteBatch>& batch) {
    StateShield* self = batch->owner;
    if (!self || batch->job != self->m_spriteJob)
        return; // gone, or a newer batch is on its way
    self->m_spritesPending = false;
    self->m_sprites = std::shared_ptr<const std::vector<CometSprite>>(batch, &batch->sprites);
    if (!self->m_cometDirty.isEmpty())
        self->update(self->m_cometDirty);
}

void StateShield::paintComet(QPainter& p) {
    if (!m_cometPath)
        m_cometPath = makeCometPath(m_size);
    const double v = cometStep(m_sweep->currentValue().toDouble());
    const double dpr = devicePixelRatioF();
    // While the colour moves (a state or theme change) the comet is stroked directly.
    const bool steady = m_colorTween->state() != QAbstractAnimation::Running;
    if (steady &&
        (m_spritesFor != m_color.rgba() || m_spritesDpr != dpr || (!m_sprites && !m_spritesPending)))
        makeSprites(dpr);
    if (steady && m_sprites) {
        const CometSprite& sprite = (*m_sprites)[size_t(std::lround(v * kCometSteps) % kCometSteps)];
        if (!sprite.image.isNull())
            p.drawImage(QPointF(sprite.at), sprite.image);
        m_cometShown = true;
        return;
    }
    if (steady && m_spritesPending && !m_strokeWhileMaking)
        return;
    strokeComet(p, *m_cometPath, v, m_color);
    m_cometShown = true;
}

qsizetype StateShield::pictureBytes() const {
    qsizetype bytes = m_glowFrame.sizeInBytes();
    bytes += m_waveTinted.sizeInBytes();
    for (const QImage& mask : m_masks)
        bytes += mask.sizeInBytes();
    if (m_sprites)
        for (const CometSprite& sprite : *m_sprites)
            bytes += sprite.image.sizeInBytes();
    return bytes;
}

} // namespace talvix
