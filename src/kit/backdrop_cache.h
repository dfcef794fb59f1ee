#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

class QPainter;
class QRegion;
class QWidget;

namespace talvix {

class PatternBackground;

// Whether a picture is being taken now (what paints during it goes into the picture).
bool backdropBeingTaken();
// Adds `cover` to or takes it from a list of opaque widgets that paint their own picture of what
// lies under them (gone widgets leave the list too).
void setCoverIn(QList<QPointer<QWidget>>& covers, QWidget* cover, bool keep);
// Marks a widget that paints nothing of its own (a box that only holds and lays out what it
// holds, or one painted by its layers alone), so that what it holds may lie under a picture
// (see BackdropCache::setUnderScene()). A change of the mark drops the pictures over it.
void setPaintsNothing(QWidget* widget, bool nothing = true);
// Marked, or a plain QWidget (of no subclass); and no background filled, no effect, no native
// window.
bool paintsNothing(const QWidget* widget);
// `region` of `under` less the visible part of every cover in its window that holds a picture
// now: there the cover paints what `under` would. All of it while a picture is being taken.
QRegion uncoveredPart(const QWidget* under, const QRegion& region, const QList<QPointer<QWidget>>& covers);

// A picture of what lies under a widget (the window's backdrop, the layers, panels and faces
// below it), so the widget can paint opaque: its frames then repaint its own box alone instead
// of the translucent stack under it. The widget owns one and, in its paint event, paints the
// picture first (or nothing while there is none: it is see-through then).
//
// The picture is taken outside any paint, from a zero-delay timer, and dropped whenever what
// lies under it may have changed: the widget or one of its parents moves, resizes, is shown or
// hidden, a parent repaints over it, the theme changes, a card panel's surface changes, or the
// window's state glow eases to a new colour (taken again once it stands still), or the stacking
// changes. While a widget stacked above covers it, none is taken: such a widget may fill its
// background before any paint event could be kept from it (see setLeaveOutAbove()).
class BackdropCache : public QObject {
    Q_OBJECT
public:
    // Pixels at most (16 MB): a larger widget paints see-through.
    static constexpr double kMaxPixels = 4.0 * 1024 * 1024;

    explicit BackdropCache(QWidget* owner);
    ~BackdropCache() override;

    // Inactive, it keeps no picture and leaves the owner's opaque flag alone (for an owner that
    // paints its whole box itself for a while).
    void setActive(bool active);
    bool active() const { return m_active; }
    // For an owner kept under other widgets (a glow under the dot it surrounds): the widgets
    // stacked above it that paint only in their paint events (no background fill, not opaque)
    // are left out of the picture like the owner's own children, and paint over it as before.
    // Only one that would show in the picture all the same keeps the owner see-through.
    void setLeaveOutAbove(bool leaveOut);
    // For an owner under a scene that other widgets paint over it many times a second, always
    // together with everything under it (the owner is never painted alone): a paint of a parent
    // is not taken as a change of its look (the parents must be plain boxes that paint nothing
    // over the owner), and what else lies under the owner is watched instead: the layers of
    // other widgets reaching under it (a card's surface and shadow, a button's glow), which say
    // when they change, and the boxes that paint nothing (see setPaintsNothing()) holding them,
    // for what they hold coming, going or moving. Any other widget under the owner keeps it
    // see-through.
    void setUnderScene(bool under);
    bool holds() const { return !m_picture.isNull(); }
    // Paints the picture over `region` (in the owner's coordinates); false without one.
    bool paint(QPainter& painter, const QRegion& region) const;
    // Lets the picture go: the owner is see-through again until a new one is taken.
    void drop();
    // Pictures taken so far (tests).
    int taken() const { return m_taken; }

signals:
    // A picture was taken, or the one held let go.
    void pictureChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch();
    void unwatch();
    void take();
    // With setUnderScene(): watches what lies below the owner; false when some of it cannot be.
    bool watchBelow(QWidget* top, const QRect& mine);
    // Watches `below` and what it holds under the owner's box `mine` (in `top`'s coordinates);
    // false when some of it may change unseen.
    bool watchUnder(QWidget* below, QWidget* top, const QRect& mine);
    // The same for the first `count` of `widgets` (a parent's children).
    bool watchAll(const QObjectList& widgets, qsizetype count, QWidget* top, const QRect& mine);
    void watchOne(QWidget* widget);
    void releaseBelow();
    // The owner's box in the window.
    QRect box() const;
    bool glowMoving() const;

    QWidget* m_owner;
    QImage m_picture;
    bool m_active = true;
    bool m_leaveOutAbove = false;
    bool m_underScene = false;
    bool m_queued = false;
    bool m_grabbing = false;
    int m_taken = 0;
    QList<QPointer<QWidget>> m_ancestors;
    QList<QPointer<QWidget>> m_above; // covering the owner the last time a picture was wanted
    QList<QPointer<QWidget>> m_below; // under the owner, with setUnderScene()
    QList<QPointer<PatternBackground>> m_backgrounds;
};

} // namespace talvix
