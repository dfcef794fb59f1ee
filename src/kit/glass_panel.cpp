#include "kit/glass_panel.h"

#include "kit/app_theme.h"
#include "kit/backdrop_cache.h"
#include "kit/curves.h"
#include "kit/shadow.h"
#include "kit/tween.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace talvix {
namespace {

Shadow restShadow() {
    return {shield().shadow, QPointF(0, 8), 24};
}
Shadow liftShadow(double t) {
    return {withAlpha(shield().brand, 0.18 * t), QPointF(0, 10), 28};
}

QMargins backMargins() {
    const QMargins a = shadowReach({Qt::black, QPointF(0, 8), 24});
    const QMargins b = shadowReach({Qt::black, QPointF(0, 10), 28});
    return QMargins(std::max(a.left(), b.left()), std::max(a.top(), b.top()) + GlassPanel::kLiftPx,
                    std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()));
}

bool whole(double v) {
    return std::abs(v - std::round(v)) < 1e-6;
}

// A rounded box filled with `brush`. On whole device pixels only the corners are antialiased:
// the straight edges fall on pixel bounds, and the body is filled as plain rectangles, which
// costs a fraction of an antialiased path the size of a card.
void fillRoundedBox(QPainter& p, const QRectF& box, double radius, const QBrush& brush) {
    const QTransform& to = p.deviceTransform();
    const QRectF device = to.mapRect(box);
    radius = std::min({radius, box.width() / 2, box.height() / 2});
    if (!to.isAffine() || to.isRotating() || !whole(device.left()) || !whole(device.top()) ||
        !whole(device.right()) || !whole(device.bottom()) || !whole(to.m11() * radius) ||
        !whole(to.m22() * radius) || radius <= 0) {
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        p.fillPath(shape, brush);
        return;
    }
    const double r = radius, l = box.left(), tp = box.top(), rt = box.right(), b = box.bottom();
    QPainterPath corners;
    const auto corner = [&](QPointF inner, double start) {
        // The quarter of a circle of radius r about `inner`, closed through that centre.
        corners.moveTo(inner);
        corners.arcTo(QRectF(inner - QPointF(r, r), QSizeF(2 * r, 2 * r)), start, 90);
        corners.closeSubpath();
    };
    corner({l + r, tp + r}, 90);
    corner({rt - r, tp + r}, 0);
    corner({rt - r, b - r}, 270);
    corner({l + r, b - r}, 180);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(l + r, tp, box.width() - 2 * r, r), brush);
    p.fillRect(QRectF(l, tp + r, box.width(), box.height() - 2 * r), brush);
    p.fillRect(QRectF(l + r, b - r, box.width() - 2 * r, r), brush);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(corners, brush);
    p.restore();
}

} // namespace

GlassPanel::GlassPanel(QWidget* parent) : QWidget(parent) {
    // The glow of a button near the edge would be cut there: it paints on our surface's level.
    passShadowsThroughWhenCut(this);
    setPaintsNothing(this); // its layer paints the surface
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    m_liftTween = new Tween(240, curves::outCubic(), this);
    m_glowTween = new Tween(800, QEasingCurve(QEasingCurve::Linear), this);
    // The layer may go before the panel when a page is taken down (it is stacked first).
    connect(m_liftTween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_liftValue = v.toDouble();
        applyMargins();
        if (m_back)
            m_back->update();
        emit surfaceChanged();
    });
    connect(m_glowTween, &QVariantAnimation::valueChanged, this, [this] {
        if (m_back)
            m_back->update();
        emit surfaceChanged();
    });
    m_back = new BackLayer(this, [this](QPainter& p, const QRectF& box) { paintBack(p, box); });
    m_back->setMargins(backMargins());
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        m_back->update();
        emit surfaceChanged();
    });
    applyMargins();
}

GlassPanel::GlassPanel(QWidget* child, const QMargins& padding, QWidget* parent) : GlassPanel(parent) {
    setPadding(padding);
    setChild(child);
}

GlassPanel::~GlassPanel() {
    // The widgets inside go while the panel is whole: a spinner among them lets go of its surface,
    // which then is not looked at any more (its layer may go first).
    m_dying = true;
    const QList<QWidget*> inside = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : inside)
        delete w;
}

BackLayer* GlassPanel::backLayer() const {
    return m_back;
}

void GlassPanel::setChild(QWidget* child) {
    if (m_child == child)
        return;
    if (m_child) {
        m_layout->removeWidget(m_child);
        m_child->deleteLater();
    }
    m_child = child;
    if (child)
        m_layout->addWidget(child);
}

void GlassPanel::setPadding(const QMargins& padding) {
    m_padding = padding;
    applyMargins();
}

void GlassPanel::applyMargins() {
    // The lift moves the content up with the surface; the panel keeps its size in the layout.
    const int shift = std::min(m_padding.top(), int(std::lround(kLiftPx * m_liftValue)));
    if (shift == m_shift && m_layout->contentsMargins().left() == m_padding.left() &&
        m_layout->contentsMargins().right() == m_padding.right() &&
        m_layout->contentsMargins().top() == m_padding.top() - shift)
        return;
    m_shift = shift;
    m_layout->setContentsMargins(m_padding.left(), m_padding.top() - shift, m_padding.right(),
                                 m_padding.bottom() + shift);
}

void GlassPanel::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void GlassPanel::setGlow(std::optional<QColor> glow) {
    if (glow == m_glow)
        return;
    if (glow && m_glow) {
        m_glowFrom = glowShown();
        m_glow = glow;
        m_glowTween->play(m_glowFrom, *glow);
    } else {
        // A glow that comes or goes does so at once.
        m_glowTween->stop();
        m_glow = glow;
    }
    m_back->update();
    emit surfaceChanged();
}

QColor GlassPanel::glowShown() const {
    if (!m_glow)
        return {};
    if (m_glowTween->state() == QAbstractAnimation::Stopped)
        return *m_glow;
    return m_glowTween->currentValue().value<QColor>();
}

void GlassPanel::setLift(bool lift) {
    if (lift == m_lift)
        return;
    m_lift = lift;
    setHover(m_hover);
}

void GlassPanel::setHover(bool hover) {
    // A widget inside that goes from under the pointer while the panel is being taken down tells
    // the panel the pointer left (or came back): there is nothing left to lift.
    if (m_dying || !m_back)
        return;
    m_hover = hover;
    const bool lifted = m_hover && m_lift;
    if (lifted == m_liftTarget)
        return;
    m_liftTarget = lifted;
    m_liftTween->play(m_liftValue, lifted ? 1.0 : 0.0);
}

void GlassPanel::enterEvent(QEnterEvent* event) {
    setHover(true);
    QWidget::enterEvent(event);
}

void GlassPanel::leaveEvent(QEvent* event) {
    setHover(false);
    m_pressed = false;
    QWidget::leaveEvent(event);
}

void GlassPanel::mousePressEvent(QMouseEvent* event) {
    if (!m_onTap || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
}

void GlassPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_onTap || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap) {
        const std::function<void()> onTap = m_onTap; // the callback may delete the panel
        onTap();
    }
}

void GlassPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Made again by the first paint back on screen.
    dropSurface();
}

void GlassPanel::dropSurface() {
    m_tiles.clear();
    m_tilePaints.clear();
    m_smallPaints = 0;
    m_surfaceKey.clear();
}

qsizetype GlassPanel::surfaceBytes() const {
    qsizetype bytes = 0;
    for (const Piece& piece : m_tiles)
        bytes += piece.image.sizeInBytes();
    return bytes;
}

void GlassPanel::setCachedSurface(bool cached) {
    if (cached == m_cachedSurface)
        return;
    m_cachedSurface = cached;
    if (!caching())
        dropSurface();
    m_back->update();
}

void GlassPanel::holdSurface(const QObject* holder, bool hold) {
    if (m_dying)
        return;
    if (hold)
        m_holders.insert(holder);
    else
        m_holders.remove(holder);
    // Nothing to repaint: the image looks like what it replaces.
    if (!caching())
        dropSurface();
}

bool GlassPanel::caching() const {
    if (!m_cachedSurface && m_holders.isEmpty())
        return false;
    // Not for a very long panel (16 MB at most): a card holding a long list would make an image
    // of over 100 MB each time the list's height settles, to save redrawing a few pixels.
    const double dpr = m_back->devicePixelRatioF();
    return m_back->width() * m_back->height() * dpr * dpr <= 4.0 * 1024 * 1024;
}

void GlassPanel::paintBack(QPainter& p, const QRectF& ownerBox) {
    const bool moving = m_liftTween->state() == QAbstractAnimation::Running ||
                        m_glowTween->state() == QAbstractAnimation::Running;
    if (!caching()) {
        // Grown past what is kept: the pieces of its smaller size go.
        if (holdsSurface())
            dropSurface();
        paintSurface(p, ownerBox);
        return;
    }
    const double dpr = m_back->devicePixelRatioF();
    // Pieces are kept on whole device pixels only; at a scale where a piece's edge falls
    // between pixels the surface is drawn straight.
    if (moving || !whole(kSurfaceTile * dpr)) {
        paintSurface(p, ownerBox);
        return;
    }
    const ShieldColors& c = shield();
    // Every number the surface's look depends on, compared as they are (no stream, no copy).
    const std::array<double, 14> key{double(m_back->width()),
                                     double(m_back->height()),
                                     ownerBox.x(),
                                     ownerBox.y(),
                                     ownerBox.width(),
                                     ownerBox.height(),
                                     dpr,
                                     m_liftValue,
                                     double(glowShown().rgba()),
                                     double(bool(m_glow)),
                                     double(c.panel.rgba()),
                                     double(c.hover.rgba()),
                                     double(c.shadow.rgba()),
                                     double(c.brand.rgba())};
    const auto keyBytes = [&key] {
        return QByteArray(reinterpret_cast<const char*>(key.data()), sizeof key);
    };
    const bool held = m_surfaceKey.size() == qsizetype(sizeof key);
    if (held && std::memcmp(m_surfaceKey.constData(), key.data(), 2 * sizeof(double)) != 0) {
        // A new size (a list filtered as the user types changes the card's height with each
        // key): drawn straight, and pieces kept again once the size stays.
        dropSurface();
        m_surfaceKey = keyBytes();
        paintSurface(p, ownerBox);
        return;
    }
    if (!held || std::memcmp(m_surfaceKey.constData(), key.data(), sizeof key) != 0) {
        dropSurface();
        m_surfaceKey = keyBytes();
    }
    const QRect layer = m_back->rect();
    QRegion region = m_back->paintingRegion();
    if (region.isEmpty())
        region = layer;
    // Only the pieces that frames repaint again and again (under a spinner, a pulse, a scene)
    // are kept: the whole surface of every card would be a window's worth of pictures, and a
    // paint of most of the card (shown, scrolled, hovered) is drawn once anyway. A piece is
    // kept from its second paint of at most half the card on.
    qint64 area = 0;
    for (const QRect& r : region)
        area += qint64(r.width()) * r.height();
    const bool small = area * 2 <= qint64(layer.width()) * layer.height();
    const QRect bounds = region.boundingRect() & layer;
    const auto tileOf = [&layer](quint32 id) {
        return QRect(int(id & 0xffff) * kSurfaceTile, int(id >> 16) * kSurfaceTile, kSurfaceTile,
                     kSurfaceTile) &
               layer;
    };
    // Only the parts being painted: a clipped blit of a whole piece costs more than drawing the
    // surface anew.
    const auto blit = [&](const QRegion& part, const QRect& tile, const QImage& piece) {
        for (const QRect& r : part)
            p.drawImage(QRectF(r), piece,
                        QRectF((r.x() - tile.x()) * dpr, (r.y() - tile.y()) * dpr, r.width() * dpr,
                               r.height() * dpr));
    };
    // Kept pieces and the rest do not overlap: each part is painted once, in any order.
    QRegion straight;
    if (!small) {
        // A paint of most of the card uses what is kept and keeps nothing new.
        straight = region;
        for (const auto& [id, piece] : m_tiles.asKeyValueRange()) {
            const QRect tile = tileOf(id);
            if (!tile.intersects(bounds))
                continue;
            const QRegion part = region & tile;
            if (part.isEmpty())
                continue;
            blit(part, tile, piece.image);
            straight -= tile;
        }
    } else {
        const quint32 now = ++m_smallPaints;
        for (int ty = bounds.top() / kSurfaceTile; ty * kSurfaceTile <= bounds.bottom(); ++ty) {
            for (int tx = bounds.left() / kSurfaceTile; tx * kSurfaceTile <= bounds.right(); ++tx) {
                const quint32 id = (quint32(ty) << 16) | quint32(tx);
                const QRect tile = tileOf(id);
                const QRegion part = region & tile;
                if (part.isEmpty())
                    continue;
                auto found = m_tiles.find(id);
                if (found == m_tiles.end() && ++m_tilePaints[id] >= 2) {
                    QImage piece(tile.size() * dpr, QImage::Format_ARGB32_Premultiplied);
                    piece.setDevicePixelRatio(dpr);
                    piece.fill(Qt::transparent);
                    QPainter painter(&piece);
                    painter.setRenderHints(p.renderHints());
                    painter.translate(-tile.topLeft());
                    paintSurface(painter, ownerBox);
                    painter.end();
                    m_tilePaints.remove(id);
                    // A copy without the paint engine the image keeps once painted on (a few
                    // kilobytes, near the size of a piece).
                    found = m_tiles.insert(id, Piece{piece.copy(), now});
                }
                if (found == m_tiles.end()) {
                    straight += part;
                    continue;
                }
                found->used = now;
                blit(part, tile, found->image);
            }
        }
        // Pieces kept for frames that have ended (a card's entrance, a text's cross-fade) go;
        // those under a pulse or a spinner are used on every beat. Pieces painted once and not
        // again for as long start counting anew.
        if (now % kPieceRounds == 0) {
            for (auto it = m_tiles.begin(); it != m_tiles.end();)
                it = now - it->used >= kPieceRounds ? m_tiles.erase(it) : std::next(it);
            m_tilePaints.clear();
        }
    }
    if (!straight.isEmpty()) {
        p.save();
        p.setClipRegion(straight, Qt::IntersectClip);
        paintSurface(p, ownerBox);
        p.restore();
    }
}

void GlassPanel::paintSurface(QPainter& p, const QRectF& ownerBox) {
    const double t = m_liftValue;
    const QRectF box = ownerBox.translated(0, -kLiftPx * t);
    paintShadow(p, box, kRadius, restShadow());
    // While it eases, each frame's lift shadow has a colour of its own. Risen, it is stretched
    // from its patches like the frames before: a card-sized picture of it would stay behind
    // for every card the pointer has rested on.
    if (t >= 1)
        paintStretchedShadow(p, box, kRadius, liftShadow(t));
    else if (t > 0)
        paintEasingShadow(p, box, kRadius, liftShadow(t));

    fillRoundedBox(p, box, kRadius, surfaceFill(box, t));

    if (m_glow) {
        const QColor glow = glowShown();
        const QPointF centre(box.left() + box.width() * 0.175, box.center().y());
        QRadialGradient wash(centre, 1.1 * std::min(box.width(), box.height()));
        wash.setColorAt(0, withAlpha(glow, 0.13));
        wash.setColorAt(1, withAlpha(glow, 0));
        fillRoundedBox(p, box, kRadius, wash);
    }
}

QLinearGradient GlassPanel::surfaceFill(const QRectF& box, double lift) {
    const ShieldColors& c = shield();
    QColor tint = c.hover;
    tint.setAlphaF(float(c.hover.alphaF() * (0.5 + 0.5 * lift)));
    QLinearGradient surface(box.topLeft(), box.bottomLeft());
    surface.setColorAt(0, alphaBlend(tint, c.panel));
    surface.setColorAt(1, c.panel);
    return surface;
}

void GlassPanel::paintResting(QPainter& painter, const QRectF& box) {
    fillRoundedBox(painter, box, kRadius, surfaceFill(box, 0));
}

} // namespace talvix
