#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QWidget>
#include <functional>

class QPainter;

namespace talvix {

// A box shadow: colour, offset and blur radius (the blur's sigma is 0.577 × blur + 0.5).
struct Shadow {
    QColor color;
    QPointF offset;
    double blur = 0;
};

double blurSigma(double blurRadius);

// How far a shadow reaches beyond its box on each side.
QMargins shadowReach(const Shadow& shadow);

// Paints the shadow of a rounded box. The blurred image is made once per radius, blur,
// colour and pixel ratio and drawn as a nine-patch; a fully transparent colour draws nothing.
void paintShadow(QPainter& painter, const QRectF& box, double radius, const Shadow& shadow);
// The same for a frame of an animation that eases the shadow's alpha (a card's lift): painted
// from its colour's opaque tint, faded, so that no frame keeps a picture of its own colour.
void paintEasingShadow(QPainter& painter, const QRectF& box, double radius, const Shadow& shadow);
// The same, never composed into an image of the box's size: for a shadow only one box shows at a
// time and seldom repaints (the lift of the card under the pointer), whose picture would be kept
// for each card the pointer has rested on.
void paintStretchedShadow(QPainter& painter, const QRectF& box, double radius, const Shadow& shadow);

// Gaussian blur (three box passes) of an image in place; the image must be ARGB32
// premultiplied or Alpha8.
void blurImage(QImage& image, double sigma);
// The same for an ARGB32 premultiplied image of white coverage (each colour channel equals the
// alpha): the alpha alone is blurred, a quarter of the work, and given to the colour channels.
void blurCoverage(QImage& image, double sigma);

// An alpha mask painted in white tinted with `color` (alpha multiplied).
QImage tinted(const QImage& mask, const QColor& color);

// Shadow images held by the cache now, and blurs made so far (tests).
int shadowCacheCount();
int shadowBlurCount();
void clearShadowCache();
// A page switch: the shadows painted from beginShadowRound() on are kept by
// releaseShadowsOfEarlierRounds(), the others (of a page left) let go.
void beginShadowRound();
void releaseShadowsOfEarlierRounds();

// Lets the shadows and glows of what `wrapper` holds paint in its parent, as if it were not
// there: for widgets that only lay out what they hold and paint nothing of their own (it is
// marked so, see setPaintsNothing()).
void passShadowsThrough(QWidget* wrapper);
// The same, only for the shadows and glows that `wrapper` would cut.
void passShadowsThroughWhenCut(QWidget* wrapper);

// Paints what a widget shows beyond its own rectangle (shadows, a lifted surface): a sibling
// kept just below it in stacking order, `margins` larger on every side, that takes no input.
// The paint function gets the owner's rectangle in the layer's coordinates.
class BackLayer : public QWidget {
    Q_OBJECT
public:
    using PaintFunction = std::function<void(QPainter&, const QRectF& ownerRect)>;

    BackLayer(QWidget* owner, PaintFunction paint);
    ~BackLayer() override;

    void setMargins(const QMargins& margins);
    QMargins margins() const { return m_margins; }
    // A layer that overflows on purpose (a scene around its owner): it sits just above the
    // owner's branch instead of below it, on the first ancestor that holds it whole (or the
    // scroll area's viewport or window it lives in), so no edge of a box cuts it.
    void setSpill(bool spill);
    bool spill() const { return m_spill; }
    QWidget* owner() const { return m_owner; }
    // While the paint function runs: the part of the layer being painted.
    QRegion paintingRegion() const { return m_painting; }
    // An opaque widget on the owner that paints its own picture of what lies under it (Qt
    // paints a layer under the opaque widgets of its owner's branch all the same): while it is
    // shown with Qt::WA_OpaquePaintEvent set, the layer does not paint the part it covers.
    void setCover(QWidget* cover, bool covers);
    // The same for an opaque widget elsewhere, stacked above the layer, whose picture takes in
    // what the layer paints and is taken again whenever the layer changes (see changed()).
    void setCoverAbove(QWidget* cover, bool covers);

    // An opaque picture of what lies under `box` (in the layer's coordinates), kept just below
    // the layer: for a layer whose children repaint many times a second over a part where
    // nothing under them moves. Their frames then repaint their own pixels and the picture's,
    // not the stack under it (see BackdropCache::setUnderScene()). An empty box keeps none.
    void setUnderPicture(const QRect& box);
    // The widget holding that picture (none without a box).
    QWidget* underPicture() const { return m_under; }

    // Repaints the layer, and says so: a picture kept of what it paints then goes. Every
    // repaint of a layer's look comes through one of these.
    using QWidget::update;
    void update();
    void update(const QRect& rect);
    void update(const QRegion& region);

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // `mayMove`: the layer may change its parent now (not while an event of the tree is handled).
    void follow(bool mayMove = true);
    void place(bool mayMove);
    void placeUnder(bool mayMove);
    void queueFollow();

    QPointer<QWidget> m_owner;
    PaintFunction m_paint;
    QMargins m_margins;
    bool m_spill = false;
    bool m_followQueued = false;
    QRegion m_painting;
    QList<QPointer<QWidget>> m_covers;
    QList<QPointer<QWidget>> m_coversAbove;
    QPointer<QWidget> m_under;
    QRect m_underBox;
};

} // namespace talvix
