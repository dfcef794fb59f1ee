#include "kit/backdrop_cache.h"

#include "kit/app_theme.h"
#include "kit/glass_panel.h"
#include "kit/pattern_background.h"
#include "kit/shadow.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <typeinfo>

namespace talvix {
namespace {

constexpr const char* kPaintsNothing = "talvixPaintsNothing";

bool& takingBackdrop() {
    static bool taking = false;
    return taking;
}

// Swallows the paint events of the widgets it watches.
class PaintEater : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Paint; }
};

// Whether all a widget shows comes from its paint event, so that eating the event keeps it out
// of a picture: no background filled before the event, no opaque box that would leave a hole
// under it, no native window or effect painted apart.
bool paintsInItsEventAlone(const QWidget* w) {
    if (w->testAttribute(Qt::WA_OpaquePaintEvent) || w->internalWinId() || w->graphicsEffect())
        return false;
    return w->testAttribute(Qt::WA_NoSystemBackground) ||
           (!w->autoFillBackground() && !w->testAttribute(Qt::WA_StyledBackground));
}

// Whether `w` overlaps `box` (in `top`'s coordinates).
bool overlapsBox(const QWidget* w, const QWidget* top, const QRect& box) {
    return QRect(w->mapTo(top, QPoint(0, 0)), w->size()).intersects(box);
}

bool opaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [](QRgb px) { return qAlpha(px) == 255; }))
            return false;
    }
    return true;
}

} // namespace

bool backdropBeingTaken() {
    return takingBackdrop();
}

void setPaintsNothing(QWidget* widget, bool nothing) {
    if (widget->property(kPaintsNothing).toBool() != nothing)
        widget->setProperty(kPaintsNothing, nothing);
}

bool paintsNothing(const QWidget* widget) {
    if (widget->isWindow() || !paintsInItsEventAlone(widget))
        return false;
    // The type itself, not its meta-object: a subclass without Q_OBJECT has QWidget's.
    return typeid(*widget) == typeid(QWidget) || widget->property(kPaintsNothing).toBool();
}

void setCoverIn(QList<QPointer<QWidget>>& covers, QWidget* cover, bool keep) {
    covers.removeIf([cover](const QPointer<QWidget>& held) { return !held || held.data() == cover; });
    if (keep)
        covers << cover;
}

QRegion uncoveredPart(const QWidget* under, const QRegion& region, const QList<QPointer<QWidget>>& covers) {
    if (covers.isEmpty() || takingBackdrop())
        return region;
    QRegion left = region;
    const QWidget* top = under->window();
    const QPoint origin = under->mapTo(top, QPoint(0, 0));
    for (const QPointer<QWidget>& cover : covers) {
        // Only where the cover paints in this pass: the part of it inside its parents' boxes.
        if (!cover || !cover->isVisible() || !cover->testAttribute(Qt::WA_OpaquePaintEvent) ||
            cover->window() != top)
            continue;
        left -= cover->visibleRegion().translated(cover->mapTo(top, QPoint(0, 0)) - origin);
        if (left.isEmpty())
            break;
    }
    return left;
}

BackdropCache::BackdropCache(QWidget* owner) : QObject(owner), m_owner(owner) {
    owner->installEventFilter(this);
    connect(&AppTheme::instance(), &AppTheme::changed, this, &BackdropCache::drop);
    if (owner->isVisible()) {
        watch();
        drop();
    }
}

BackdropCache::~BackdropCache() {
    unwatch();
}

void BackdropCache::setLeaveOutAbove(bool leaveOut) {
    if (leaveOut == m_leaveOutAbove)
        return;
    m_leaveOutAbove = leaveOut;
    drop();
}

void BackdropCache::setUnderScene(bool under) {
    if (under == m_underScene)
        return;
    m_underScene = under;
    drop();
}

void BackdropCache::setActive(bool active) {
    if (active == m_active)
        return;
    if (!active)
        drop();
    m_active = active;
    if (active)
        drop();
}

bool BackdropCache::paint(QPainter& painter, const QRegion& region) const {
    if (m_picture.isNull())
        return false;
    const double dpr = m_picture.devicePixelRatio();
    for (const QRect& r : region)
        painter.drawImage(QRectF(r), m_picture,
                          QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
    return true;
}

void BackdropCache::drop() {
    if (m_grabbing)
        return;
    const bool had = holds();
    m_picture = QImage();
    if (had)
        emit pictureChanged();
    if (!m_active)
        return;
    // See-through again until a new picture is taken, outside any paint.
    m_owner->setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (had)
        m_owner->update();
    if (m_queued || !m_owner->isVisible())
        return;
    m_queued = true;
    QTimer::singleShot(0, this, [this] {
        m_queued = false;
        take();
    });
}

bool BackdropCache::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == m_owner) {
        switch (type) {
        case QEvent::Show:
            watch();
            drop();
            break;
        case QEvent::Hide:
            drop();
            unwatch();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ZOrderChange:
            drop();
            break;
        case QEvent::ParentChange:
            watch();
            drop();
            break;
        default:
            break;
        }
        return false;
    }
    switch (type) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
    case QEvent::Destroy: // sent by a widget going, whose hiding is not
        drop();
        break;
    case QEvent::ParentChange:
        watch();
        drop();
        break;
    case QEvent::ChildAdded:
        // Under a scene, a widget new to a parent or to what lies below may come under the owner
        // without an event of its own that is watched.
        if (m_underScene && static_cast<QChildEvent*>(event)->child()->isWidgetType())
            drop();
        break;
    case QEvent::DynamicPropertyChange:
        if (static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kPaintsNothing)
            drop();
        break;
    case QEvent::Paint: {
        // A parent painting next to or around the owner has changed its look (a face's hover, a
        // text): the part under the owner is not painted while it is opaque, so it is taken
        // again. Dropped after this paint, not during it: the owner is painted in it still.
        auto* w = qobject_cast<QWidget*>(watched);
        if (m_underScene || !holds() || m_grabbing || !w || !m_ancestors.contains(w))
            break;
        const QRect mine(m_owner->mapTo(w, QPoint(0, 0)), m_owner->size());
        if (static_cast<QPaintEvent*>(event)->region().intersects(mine.adjusted(-1, -1, 1, 1)))
            QTimer::singleShot(0, this, &BackdropCache::drop);
        break;
    }
    default:
        break;
    }
    return false;
}

void BackdropCache::watch() {
    unwatch();
    QWidget* child = m_owner;
    for (QWidget* w = m_owner->parentWidget(); w; child = w, w = w->parentWidget()) {
        w->installEventFilter(this);
        m_ancestors << w;
        for (QObject* o : w->children()) {
            // What lies under the owner's branch: the layers of its parents and the backdrop.
            if (auto* layer = qobject_cast<BackLayer*>(o); layer && layer->owner() == child)
                layer->setCover(m_owner, true);
            if (auto* background = qobject_cast<PatternBackground*>(o)) {
                connect(background, &PatternBackground::glowMovingChanged, this, &BackdropCache::drop,
                        Qt::UniqueConnection);
                background->setCover(m_owner, true);
                m_backgrounds << background;
            }
        }
        if (auto* panel = qobject_cast<GlassPanel*>(w)) {
            connect(panel, &GlassPanel::surfaceChanged, this, &BackdropCache::drop, Qt::UniqueConnection);
            // Its surface is in the picture: while one is held, it need not be painted under it.
            panel->backLayer()->setCover(m_owner, true);
        }
        if (w->isWindow())
            break;
    }
}

void BackdropCache::unwatch() {
    for (const QPointer<QWidget>& w : std::as_const(m_ancestors)) {
        if (w)
            w->removeEventFilter(this);
    }
    m_ancestors.clear();
    for (const QPointer<QWidget>& w : std::as_const(m_above)) {
        if (w)
            w->removeEventFilter(this);
    }
    m_above.clear();
    releaseBelow();
    m_backgrounds.clear();
}

void BackdropCache::releaseBelow() {
    for (const QPointer<QWidget>& w : std::as_const(m_below)) {
        if (!w)
            continue;
        w->removeEventFilter(this);
        if (auto* layer = qobject_cast<BackLayer*>(w.data())) {
            disconnect(layer, &BackLayer::changed, this, &BackdropCache::drop);
            layer->setCoverAbove(m_owner, false);
        }
        if (auto* panel = qobject_cast<GlassPanel*>(w.data()))
            disconnect(panel, &GlassPanel::surfaceChanged, this, &BackdropCache::drop);
    }
    m_below.clear();
}

bool BackdropCache::watchBelow(QWidget* top, const QRect& mine) {
    // Everything stacked below the owner that shows through it, but the parents.
    bool known = true;
    for (QWidget* child = m_owner; child && child != top; child = child->parentWidget()) {
        QWidget* parent = child->parentWidget();
        if (!parent)
            break;
        known = watchAll(parent->children(), parent->children().indexOf(child), top, mine) && known;
    }
    return known;
}

bool BackdropCache::watchAll(const QObjectList& widgets, qsizetype count, QWidget* top, const QRect& mine) {
    // Those not under the owner now are watched too: one that comes under it is seen.
    bool known = true;
    for (qsizetype i = 0; i < count; ++i) {
        auto* w = qobject_cast<QWidget*>(widgets.at(i));
        if (!w || w->isWindow() || qobject_cast<PatternBackground*>(w))
            continue;
        if (w->isVisible() && overlapsBox(w, top, mine))
            known = watchUnder(w, top, mine) && known;
        else
            watchOne(w);
    }
    return known;
}

bool BackdropCache::watchUnder(QWidget* below, QWidget* top, const QRect& mine) {
    // The backdrop says when its glow moves and layers say when they change. A box that paints
    // nothing changes only with what it holds; anything else might change unseen.
    watchOne(below);
    if (auto* layer = qobject_cast<BackLayer*>(below)) {
        const QList<QWidget*> inside = below->findChildren<QWidget*>();
        const bool bare = std::none_of(inside.begin(), inside.end(), [&](const QWidget* w) {
            return !w->isWindow() && w->isVisible() && overlapsBox(w, top, mine);
        });
        if (!bare)
            return false;
        connect(layer, &BackLayer::changed, this, &BackdropCache::drop, Qt::UniqueConnection);
        layer->setCoverAbove(m_owner, true);
        return true;
    }
    if (!paintsNothing(below))
        return false;
    if (auto* panel = qobject_cast<GlassPanel*>(below))
        connect(panel, &GlassPanel::surfaceChanged, this, &BackdropCache::drop, Qt::UniqueConnection);
    return watchAll(below->children(), below->children().size(), top, mine);
}

void BackdropCache::watchOne(QWidget* widget) {
    if (m_below.contains(widget))
        return;
    widget->installEventFilter(this);
    m_below << widget;
}

QRect BackdropCache::box() const {
    return {m_owner->mapTo(m_owner->window(), QPoint(0, 0)), m_owner->size()};
}

bool BackdropCache::glowMoving() const {
    for (const QPointer<PatternBackground>& b : m_backgrounds) {
        if (b && b->glowMoving())
            return true;
    }
    return false;
}

void BackdropCache::take() {
    QWidget* top = m_owner->window();
    if (!m_active || !m_owner->isVisible() || !top || m_owner->width() <= 0 || m_owner->height() <= 0)
        return;
    const double dpr = m_owner->devicePixelRatioF();
    if (m_owner->width() * m_owner->height() * dpr * dpr > kMaxPixels)
        return;
    // A glow that moves would be stale at once: taken when it stands still.
    if (glowMoving())
        return;
    const QRect mine = box();
    for (const QPointer<QWidget>& w : std::as_const(m_above)) {
        if (w)
            w->removeEventFilter(this);
    }
    m_above.clear();
    releaseBelow();
    if (m_underScene && !watchBelow(top, mine))
        return;
    // What the owner holds (and, if asked, what is stacked above it) is painted over the picture,
    // not into it: their paint events are kept from the grab. Any other widget above covering
    // the owner keeps it see-through.
    QList<QWidget*> over;
    const auto overlaps = [&](const QWidget* w) { return overlapsBox(w, top, mine); };
    for (QWidget* child = m_owner; child && child != top; child = child->parentWidget()) {
        QWidget* parent = child->parentWidget();
        if (!parent)
            break;
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(child) + 1; i < siblings.size(); ++i) {
            auto* above = qobject_cast<QWidget*>(siblings.at(i));
            if (!above || above->isWindow() || !above->isVisible() || !overlaps(above))
                continue;
            bool kept = m_leaveOutAbove && paintsInItsEventAlone(above);
            QList<QWidget*> branch{above};
            for (QWidget* w : above->findChildren<QWidget*>()) {
                if (!kept)
                    break;
                if (w->isWindow() || !w->isVisible() || !overlaps(w))
                    continue;
                kept = paintsInItsEventAlone(w);
                branch << w;
            }
            if (kept) {
                over << branch;
                continue;
            }
            above->installEventFilter(this);
            m_above << above;
        }
    }
    if (!m_above.isEmpty())
        return;
    PaintEater eater;
    QList<QPointer<QWidget>> eaten{m_owner};
    m_owner->installEventFilter(&eater);
    for (QWidget* w : m_owner->findChildren<QWidget*>()) {
        w->installEventFilter(&eater);
        eaten << w;
    }
    for (QWidget* w : std::as_const(over)) {
        w->installEventFilter(&eater);
        eaten << w;
    }
    QImage picture(m_owner->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    m_grabbing = true;
    takingBackdrop() = true;
    top->render(&picture, QPoint(0, 0), QRegion(mine), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    takingBackdrop() = false;
    m_grabbing = false;
    for (const QPointer<QWidget>& w : std::as_const(eaten)) {
        if (w)
            w->removeEventFilter(&eater);
    }
    // A copy without the paint engine the image keeps once painted on: one is kept a dot. Opaque
    // all over (as over the window's backdrop), it is kept without alpha: blitted, it is copied
    // rather than blended.
    m_picture = opaque(picture) ? picture.convertToFormat(QImage::Format_RGB32) : picture.copy();
    ++m_taken;
    m_owner->setAttribute(Qt::WA_OpaquePaintEvent, true);
    emit pictureChanged();
}

} // namespace talvix
