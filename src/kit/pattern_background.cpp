/*
 * Composes the window backdrop (background, two glows, triangle mesh) into one image, so that a
 * repaint is a copy from it. A new size, tint, theme or glow colour marks it dirty and the next
 * paint composes again, reusing the mesh image while its key still fits. With the animation gate
 * open, a timer follows each composition; once nothing moves, the mesh and the whole picture are
 * let go and paints build tiles on demand, which a second timer sweeps out when unused. The first
 * picture can also be prepared on a pool thread and picked up by the first paint.
 */
#include "kit/pattern_background.h"

#include "kit/app_theme.h"
#include "kit/backdrop_cache.h"
#include "kit/free_memory.h"
#include "kit/fresh_image.h"
#include "kit/mesh_image.h"
#include "kit/motion.h"
#include "kit/pooled_paint.h"
#include "kit/tween.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <random>

namespace talvix {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kBandPixelRows = 64; // of the backdrop blitted at once

// Scales both the glows and the mesh's alpha, so the light theme gets a fainter version of the
// same picture.
double glowFactor(bool dark) {
    return dark ? 1.0 : 0.55;
}

} // namespace

void paintGlow(QPainter& p, const QPointF& centre, double radius, const QColor& color, double opacity) {
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, withAlpha(color, opacity));
    gradient.setColorAt(1, withAlpha(color, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(centre, radius, radius);
}

// Shared by the widget and the pool job. The look is filled in before the job starts; the job then
// writes both images and releases the semaphore, and the widget reads them only after acquiring
// it.
struct PatternBackground::Ahead {
    Look look;
    QImage mesh;
    QImage composite;
    QSemaphore done;
};

MeshImage::MeshImage(QObject* parent) : QObject(parent) {
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kSettleMs);
    // The size has held still: dropping the stretched image makes the next of() render at the new
    // size, and changed() tells the owner to ask for it.
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        clear();
        emit changed();
    });
}

MeshImage::~MeshImage() {
    clear();
}

void MeshImage::clear() {
    m_debounce.stop();
    m_image = QImage();
}

void MeshImage::settleForTests() {
    if (m_debounce.isActive()) {
        clear();
        emit changed();
    }
}

// Returns the held image while the key matches, even at another size, and renders anew at once
// when the key differs. An empty size gives no image and leaves the held one alone.
std::optional<QImage> MeshImage::of(const QSizeF& size, const Key& key, const Draw& draw, double pixelRatio) {
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    if (!m_image.isNull() && m_key && *m_key == key) {
        // m_size stays the size the image was rendered for, so a resize that returns to it cancels
        // the pending render.
        if (size != m_size)
            m_debounce.start(); // restarts: the old image shows stretched until the size holds still
        else
            m_debounce.stop();
        return m_image;
    }
    clear();
    adopt(render(size, draw, pixelRatio), key, size);
    return m_image;
}

// Touches no member, so composeAhead() can call it from a pool thread. Sizes round up to whole
// pixels: 100.5 wide at ratio 1.25 is 125.625, so 126 pixels. The painter is scaled, which lets
// draw work in logical coordinates.
QImage MeshImage::render(const QSizeF& size, const Draw& draw, double pixelRatio) {
    QImage image = freshImage(
        QSize(int(std::ceil(size.width() * pixelRatio)), int(std::ceil(size.height() * pixelRatio))),
        QImage::Format_ARGB32_Premultiplied);
    paintPooled([&] {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(pixelRatio, pixelRatio);
        draw(painter, size);
    });
    return image;
}

// Takes an image made elsewhere as if of() had rendered it; key and size must be those it was
// drawn with, or later calls would reuse the wrong picture.
void MeshImage::adopt(const QImage& image, const Key& key, const QSizeF& size) {
    m_debounce.stop();
    m_image = image;
    m_key = key;
    m_size = size;
    ++m_renders;
}

const std::array<double, 70>& PatternBackground::seeds() {
    static const std::array<double, 70> values = [] {
        std::array<double, 70> out{};
        for (int i = 0; i < 70; ++i) {
            // The standard fixes the numbers mt19937 yields for a seed, but not those of the
            // library distributions, so the raw 32-bit output is divided by 2^32 here to keep the
            // angles the same on all platforms.
            std::mt19937 generator(std::uint32_t(i * 7919));
            out[size_t(i)] = double(generator()) / 4294967296.0 * kTwoPi;
        }
        return out;
    }();
    return values;
}

// Inner vertices are pushed up to 0.28 of a cell along each axis. Outer ones keep their place
// across the border, so the mesh reaches the edges without gaps. For 900 by 600 a cell is 100 by
// 100 and the push at most 28. The index needs x in 0 to 9 and y in 0 to 6; the last vertex is 6 *
// 10 + 9 = 69.
QPointF PatternBackground::vertex(int x, int y, const QSizeF& size) {
    const double cw = size.width() / 9, ch = size.height() / 6;
    const double theta = seeds()[size_t(y * 10 + x)];
    const double dx = (x == 0 || x == 9) ? 0 : std::cos(theta) * cw * 0.28;
    const double dy = (y == 0 || y == 6) ? 0 : std::sin(theta) * ch * 0.28;
    return QPointF(x * cw + dx, y * ch + dy);
}

// Geometry and colours are derived from the full size even when `within` is given, so a tile
// painted alone matches the same part of the whole mesh.
void PatternBackground::paintMesh(QPainter& p, const QSizeF& size, const QColor& brand, const QColor& tint,
                                  bool dark, const QRectF& within) {
    const double w = size.width(), h = size.height();
    const double longest = std::max(std::abs(w), std::abs(h));
    const QPointF glowA(0.18 * w, 0.12 * h), glowB(0.86 * w, 0.82 * h);
    const double f = glowFactor(dark);
    const QPen edge(dark ? withAlpha(Qt::white, 0.035) : withAlpha(brand, 0.045), 0.7);
    auto distance = [](const QPointF& a, const QPointF& b) {
        return std::hypot(a.x() - b.x(), a.y() - b.y());
    };
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 9; ++c) {
            const QPointF a = vertex(c, r, size), b = vertex(c + 1, r, size);
            const QPointF d = vertex(c + 1, r + 1, size), e = vertex(c, r + 1, size);
            // Neighbouring cells are cut along opposite diagonals, like a chessboard, which keeps
            // the mesh from showing one slant.
            const bool odd = (r + c) % 2 == 1;
            const std::array<std::array<QPointF, 3>, 2> triangles =
                odd ? std::array<std::array<QPointF, 3>, 2>{{{a, b, e}, {b, d, e}}}
                    : std::array<std::array<QPointF, 3>, 2>{{{a, b, d}, {a, d, e}}};
            for (int k = 0; k < 2; ++k) {
                const auto& t = triangles[size_t(k)];
                if (!within.isNull()) {
                    // Its edge's antialiased fringe reaches a pixel past it.
                    const auto [left, right] = std::minmax({t[0].x(), t[1].x(), t[2].x()});
                    const auto [top, bottom] = std::minmax({t[0].y(), t[1].y(), t[2].y()});
                    if (right + 2 < within.left() || left - 2 > within.right() || bottom + 2 < within.top() ||
                        top - 2 > within.bottom())
                        continue;
                }
                const QPointF m = (t[0] + t[1] + t[2]) / 3.0;
                const double wA = 1 - std::clamp(distance(m, glowA) / longest, 0.0, 1.0);
                const double wB = 1 - std::clamp(distance(m, glowB) / longest, 0.0, 1.0);
                // Triangles near the second glow lean to the tint, those near the first to the
                // brand. The 0.001 keeps the division defined when both weights are 0.
                QColor color = mixColor(brand, tint, wB / (wA + wB + 0.001));
                const double phi = seeds()[size_t((r * 9 + c + k) % 70)];
                const double s = std::pow(std::max(wA, wB), 3);
                // Alpha stays low: in the dark theme, a weight of 1 and an angle close to a full
                // turn give 0.078 * 255, about 20 of 255; the light theme gives about 11 for the
                // same triangle.
                color.setAlpha(int(std::lround(255 * (0.05 * s + 0.012 + 0.016 * phi / kTwoPi) * f)));
                QPainterPath path;
                path.moveTo(t[0]);
                path.lineTo(t[1]);
                path.lineTo(t[2]);
                path.closeSubpath();
                p.fillPath(path, color);
                p.strokePath(path, edge);
            }
        }
    }
    // Spans the full height, not `within`, so the shading runs on from one tile to the next.
    QLinearGradient shade(QPointF(0, 0), QPointF(0, h));
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, dark ? withAlpha(Qt::black, 0.25) : withAlpha(Qt::white, 0.25));
    p.fillRect(QRectF(0, 0, w, h), shade);
}

PatternBackground::PatternBackground(const QColor& tint, QWidget* parent)
    : QWidget(parent), m_tint(tint), m_glow(tint) {
    // Qt does not erase the background first, so paintEvent() must fill whatever it is asked for,
    // apart from covered parts.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_mesh = new MeshImage(this);
    m_tween = new Tween(900, QEasingCurve(QEasingCurve::Linear), this);
    connect(m_tween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_glow = v.value<QColor>();
        m_dirty = true;
        update();
    });
    connect(m_tween, &QAbstractAnimation::stateChanged, this,
            [this](QAbstractAnimation::State now, QAbstractAnimation::State before) {
                // Reports only entering or leaving Running; a change between paused and stopped is
                // not one for listeners.
                if ((now == QAbstractAnimation::Running) != (before == QAbstractAnimation::Running))
                    emit glowMovingChanged(now == QAbstractAnimation::Running);
            });
    connect(m_mesh, &MeshImage::changed, this, [this] {
        m_dirty = true;
        update();
    });
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        m_dirty = true;
        update();
    });
    connect(&Motion::instance(), &Motion::changed, this, [this] {
        // The gate closed during the wait, so the mesh goes now. The whole picture stays, since
        // heldStill() does not run and nothing turns it into tiles.
        if (!Motion::instance().tickersOn() && m_letGoOfMesh.isActive()) {
            m_letGoOfMesh.stop();
            m_mesh->clear();
        }
    });
    m_letGoOfMesh.setSingleShot(true);
    m_letGoOfMesh.setInterval(kMeshKeptMs);
    connect(&m_letGoOfMesh, &QTimer::timeout, this, &PatternBackground::heldStill);
    m_sweep.setSingleShot(true);
    m_sweep.setInterval(kTileKeptMs);
    connect(&m_sweep, &QTimer::timeout, this, &PatternBackground::sweepTiles);
}

// A pool job still running holds its own share of Ahead, so destruction does not wait for it.
PatternBackground::~PatternBackground() = default;

// Runs when the wait after a composition is over. If a resize is settling, the glow is easing or a
// repaint is due, it waits another round, because letting the mesh go now would mean rendering it
// again at once.
void PatternBackground::heldStill() {
    if (m_mesh->settling() || m_tween->state() == QAbstractAnimation::Running || m_dirty) {
        m_letGoOfMesh.start();
        return;
    }
    m_mesh->clear();
    goTiled();
}

void PatternBackground::settleForTests() {
    if (m_letGoOfMesh.isActive()) {
        m_letGoOfMesh.stop();
        heldStill();
    }
}

bool PatternBackground::glowMoving() const {
    return m_tween->state() == QAbstractAnimation::Running;
}

void PatternBackground::setTint(const QColor& tint) {
    if (tint == m_tint)
        return;
    m_tint = tint;
    // The mesh takes the new tint at once; the glow eases from the colour it shows now.
    m_tween->play(m_glow, tint);
    m_dirty = true;
    update();
}

void PatternBackground::resizeEvent(QResizeEvent* event) {
    m_dirty = true;
    QWidget::resizeEvent(event);
}

void PatternBackground::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A window-sized picture twice over: made again by the first paint back on screen.
    m_composite = QImage();
    // A job under way finishes into its own share, and the result goes with it.
    m_ahead.reset();
    m_mesh->clear();
    m_letGoOfMesh.stop();
    dropTiles();
    m_dirty = true;
}

// A snapshot used to decide whether tiles or a picture made ahead still fit. Anything new that
// alters the pixels must be added to Look, or an outdated picture would pass the comparison.
PatternBackground::Look PatternBackground::look() const {
    const ShieldColors& c = shield();
    Look l;
    l.size = size();
    l.pixelRatio = devicePixelRatioF();
    l.background = c.background;
    l.brand = c.brand;
    l.tint = m_tint;
    l.glow = m_glow;
    l.dark = AppTheme::instance().isDark();
    return l;
}

// Fills the whole area with the background first, so earlier contents of the target do not show
// through. The glow centres are the same fractions that paintMesh() weighs its colours by; change
// them together.
void PatternBackground::paintLayers(QPainter& p, const Look& look) {
    const double f = glowFactor(look.dark);
    const double w = look.size.width(), h = look.size.height();
    const double longest = std::max(w, h);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, w, h), look.background);
    paintGlow(p, QPointF(0.18 * w, 0.12 * h), 0.55 * longest, look.brand, 0.32 * f);
    paintGlow(p, QPointF(0.86 * w, 0.82 * h), 0.5 * longest, look.glow, 0.24 * f);
}

// The target must already carry its device pixel ratio, as all coordinates here are logical. The
// mesh has none set, so its full pixel rectangle is the source, stretched to the present size if
// it was rendered for another.
void PatternBackground::paintComposite(QImage& target, const Look& look, const std::optional<QImage>& mesh) {
    const double w = look.size.width(), h = look.size.height();
    QPainter p(&target);
    paintLayers(p, look);
    if (mesh) {
        p.setRenderHint(QPainter::SmoothPixmapTransform,
                        false); // stretched while resizing: cheap is fine
        p.drawImage(QRectF(0, 0, w, h), *mesh, QRectF(mesh->rect()));
    }
}

namespace {

// Leaves out the size, which MeshImage tracks itself, and the glow colour, which the mesh does not
// use: easing the glow therefore recomposes the picture without rendering the mesh again.
MeshImage::Key meshKey(const QColor& brand, const QColor& tint, bool dark, double pixelRatio) {
    return {brand, tint, dark, pixelRatio};
}

} // namespace

void PatternBackground::compose() {
    // The whole picture replaces the tiles; the two are not held together.
    dropTiles();
    const Look l = look();
    const QSize pixels = l.size * l.pixelRatio;
    // Opaque all over: three bytes a pixel hold it exactly, a quarter less than with an alpha
    // channel, and it is held for as long as the window is on screen.
    if (m_composite.size() != pixels)
        m_composite = freshImage(pixels, QImage::Format_RGB888);
    // Set even on a reused image: the pixel size can match while the ratio has changed.
    m_composite.setDevicePixelRatio(l.pixelRatio);
    const std::optional<QImage> mesh = m_mesh->of(
        QSizeF(l.size), meshKey(l.brand, l.tint, l.dark, l.pixelRatio),
        [&](QPainter& painter, const QSizeF& s) { paintMesh(painter, s, l.brand, l.tint, l.dark); },
        l.pixelRatio);
    paintPooled([&] { paintComposite(m_composite, l, mesh); });
    composed();
}

// Called after a whole picture is in place, composed here or taken from the pool. Starting the
// timer again restarts it, so the wait counts from the latest picture.
void PatternBackground::composed() {
    m_dirty = false;
    // With the gate closed nothing resizes or eases: no timer, the mesh goes at once.
    if (Motion::instance().tickersOn())
        m_letGoOfMesh.start();
    else
        m_mesh->clear();
}

bool PatternBackground::composeAhead() {
    if (m_ahead || !m_composite.isNull() || m_tiled || m_mesh->hasImage() || QThread::idealThreadCount() < 2)
        return false;
    auto ahead = std::make_shared<Ahead>();
    ahead->look = look();
    if (ahead->look.size.isEmpty())
        return false;
    // What compose() does, on copies only: the widget may change or go meanwhile. Queued when
    // the pool's threads are busy: the first paint waits for it.
    QThreadPool::globalInstance()->start([ahead] {
        const Look& l = ahead->look;
        try {
            const QImage mesh = MeshImage::render(
                QSizeF(l.size),
                [&](QPainter& painter, const QSizeF& s) { paintMesh(painter, s, l.brand, l.tint, l.dark); },
                l.pixelRatio);
            QImage composite = freshImage(l.size * l.pixelRatio, QImage::Format_RGB888);
            composite.setDevicePixelRatio(l.pixelRatio);
            paintComposite(composite, l, mesh);
            // Stored only once both are complete, so a null composite tells takeAhead() that the
            // job failed.
            ahead->mesh = mesh;
            ahead->composite = composite;
        } catch (...) {
            // Nothing made: the first paint composes as it would have.
        }
        // Must be reached after a failure too: takeAhead() waits for it with no time limit.
        ahead->done.release();
    });
    m_ahead = std::move(ahead);
    return true;
}

void PatternBackground::takeAhead() {
    // Moved out first, so a prepared picture is tried once, whether or not it fits.
    const std::shared_ptr<Ahead> ahead = std::move(m_ahead);
    ahead->done.acquire();
    const Look l = look();
    // On a mismatch m_dirty is left as it was, and paintEvent() goes on to compose from the
    // present look.
    if (ahead->composite.isNull() || !(ahead->look == l) || m_mesh->hasImage() || !m_composite.isNull())
        return;
    // The mesh is handed over as well, so a tint ease or resize that follows soon can reuse it.
    m_mesh->adopt(ahead->mesh, meshKey(l.brand, l.tint, l.dark, l.pixelRatio), QSizeF(l.size));
    m_composite = ahead->composite;
    ++m_aheadShown;
    composed();
}

void PatternBackground::setCover(QWidget* cover, bool covers) {
    setCoverIn(m_covers, cover, covers);
}

// Picks up a prepared picture first, then paints from tiles if they still fit, else from the whole
// picture, composing it when dirty or absent.
void PatternBackground::paintEvent(QPaintEvent* event) {
    if (m_ahead)
        takeAhead();
    const QRegion region = uncoveredPart(this, event->region(), m_covers);
    if (region.isEmpty())
        return;
    // A new look, or most tiles wanted at once (the whole picture is quicker made whole): the
    // whole picture again.
    if (m_tiled && (m_dirty || !(look() == m_tileLook) || 2 * missingTiles(region) > int(m_tiles.size())))
        dropTiles();
    if (m_tiled) {
        QPainter p(this);
        paintTiles(p, region);
        return;
    }
    if (m_dirty || m_composite.isNull())
        compose();
    QPainter p(this);
    const double dpr = m_composite.devicePixelRatio();
    // The picture's three bytes a pixel are converted span by span, and the raster engine hands
    // a blit of more than about 95 rows out to its thread pool in pieces: on a beat those
    // hand-offs cost more than the converting. Each dirty rectangle alone (not their bounds), in
    // bands short enough to be blitted on this thread.
    const int band = std::max(1, int(kBandPixelRows / dpr));
    for (const QRect& dirty : region) {
        // At pixel ratio 2 a band is 32 logical rows, so a rectangle 100 rows high goes out as 32,
        // 32, 32 and 4. QRect::bottom() is the last row inside, hence the + 1 in the height.
        for (int top = dirty.top(); top <= dirty.bottom(); top += band) {
            const QRect r(dirty.left(), top, dirty.width(), std::min(band, dirty.bottom() + 1 - top));
            p.drawImage(r, m_composite, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
        }
    }
}

bool PatternBackground::canTile(const Look& l) const {
    // Tile edges fall on whole device pixels only at a whole pixel ratio.
    return !l.size.isEmpty() && l.pixelRatio == std::floor(l.pixelRatio) && l.pixelRatio >= 1;
}

int PatternBackground::tilesHeld() const {
    return int(
        std::count_if(m_tiles.begin(), m_tiles.end(), [](const Tile& t) { return !t.image.isNull(); }));
}

// Only sets up empty slots. No repaint is requested, so tiles are made when some later paint needs
// them. Where tiling is not possible, the whole picture is kept.
void PatternBackground::goTiled() {
    const Look l = look();
    if (m_tiled || m_composite.isNull() || !canTile(l) || !isVisible())
        return;
    // The window-sized picture goes; paints from now on ask for the tiles they cover.
    m_composite = QImage();
    m_tiled = true;
    m_tileLook = l;
    // Rounds up so that a partial tile closes the row: 1000 wide gives 16 columns, the last 40
    // wide.
    m_columns = (l.size.width() + kTile - 1) / kTile;
    m_tiles.assign(size_t(m_columns * ((l.size.height() + kTile - 1) / kTile)), Tile());
}

void PatternBackground::dropTiles() {
    m_sweep.stop();
    m_tiled = false;
    m_tiles.clear();
    // clear() alone would keep the vector's capacity.
    m_tiles.shrink_to_fit();
    m_columns = 0;
}

// A tile survives if it was painted since the last sweep, and loses its mark in doing so. One
// painted just after a sweep lasts through the next and goes at the one after, so an idle tile
// stays for roughly 3 to 6 seconds.
void PatternBackground::sweepTiles() {
    bool kept = false, dropped = false;
    for (Tile& t : m_tiles) {
        if (t.image.isNull())
            continue;
        if (t.used) {
            t.used = false;
            kept = true;
        } else {
            t.image = QImage();
            dropped = true;
        }
    }
    // With none kept, no tile is left and the timer rests until paintTiles() makes or shows one.
    if (kept)
        m_sweep.start();
    // Tiles are small enough to come from the heap: their pages stay resident unless handed back.
    if (dropped)
        returnFreedMemory();
}

QImage PatternBackground::composeTile(const Look& l, const QRect& area) {
    // The mesh of this tile alone, then the layers under it, as the whole picture is composed.
    const double dpr = l.pixelRatio;
    QImage mesh(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    mesh.setDevicePixelRatio(dpr);
    mesh.fill(Qt::transparent);
    {
        // Scoped so that this painter ends before the mesh is drawn into the tile.
        QPainter p(&mesh);
        p.setRenderHint(QPainter::Antialiasing);
        // Shifts the backdrop so that the tile's corner lands at the image's origin; paintMesh()
        // still works in whole-backdrop coordinates.
        p.translate(-area.topLeft());
        paintMesh(p, QSizeF(l.size), l.brand, l.tint, l.dark, QRectF(area));
    }
    // Four bytes a pixel, unlike the whole picture: tiles are blitted on every beat over them,
    // and a three-byte picture is converted span by span each time. Only the tiles that paints
    // still ask for are held, so the extra byte costs little.
    QImage tile(area.size() * dpr, QImage::Format_RGB32);
    tile.setDevicePixelRatio(dpr);
    QPainter p(&tile);
    p.translate(-area.topLeft());
    paintLayers(p, l);
    // The mesh image already starts at the tile's corner, so the shift must not apply twice. Both
    // images have the same ratio and line up pixel for pixel.
    p.resetTransform();
    p.drawImage(QPointF(0, 0), mesh);
    return tile;
}

// Clips to the backdrop the tiles were laid out for, then visits the rows and columns touched: a
// part from x = 60 to 130 reaches columns 0 to 2. A tile touched by several rectangles of the
// region is visited once for each.
template <typename Each> void PatternBackground::forTiles(const QRegion& region, Each&& each) const {
    const QRect whole(QPoint(0, 0), m_tileLook.size);
    for (const QRect& part : region) {
        const QRect r = part & whole;
        if (r.isEmpty())
            continue;
        for (int row = r.top() / kTile; row <= r.bottom() / kTile; ++row)
            for (int column = r.left() / kTile; column <= r.right() / kTile; ++column)
                each(size_t(row * m_columns + column),
                     QRect(column * kTile, row * kTile, kTile, kTile) & whole, r);
    }
}

// Counts a tile once however many rectangles touch it. paintEvent() compares the result with half
// of all tiles: of 176 for a 1000 by 700 backdrop, 89 missing ones bring back the whole picture.
int PatternBackground::missingTiles(const QRegion& region) const {
    std::vector<bool> counted(m_tiles.size());
    int missing = 0;
    forTiles(region, [&](size_t i, const QRect&, const QRect&) {
        if (!counted[i] && m_tiles[i].image.isNull())
            ++missing;
        counted[i] = true;
    });
    return missing;
}

void PatternBackground::paintTiles(QPainter& p, const QRegion& region) {
    bool asked = false;
    forTiles(region, [&](size_t i, const QRect& area, const QRect& part) {
        Tile& t = m_tiles[i];
        if (t.image.isNull())
            t.image = composeTile(m_tileLook, area);
        t.used = true;
        asked = true;
        const QRect shown = area & part;
        const double dpr = m_tileLook.pixelRatio;
        // The source is in the tile's own pixels: at ratio 2, a part starting at x = 70 in the
        // tile at x = 64 is read from pixel 12.
        const QRectF from(QPointF(shown.topLeft() - area.topLeft()) * dpr, QSizeF(shown.size()) * dpr);
        p.drawImage(QRectF(shown), t.image, from);
    });
    // A running timer is left alone. Restarting it on each paint would let a steady beat put the
    // sweep off for good, and unused tiles would stay.
    if (asked && !m_sweep.isActive())
        m_sweep.start();
}

} // namespace talvix
