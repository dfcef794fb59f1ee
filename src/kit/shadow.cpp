#include "kit/shadow.h"

#include "kit/app_theme.h"
#include "kit/backdrop_cache.h"
#include "kit/pooled_paint.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QEvent>
#include <QHash>
#include <QPaintDevice>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace talvix {
namespace {

// Widths of three box blurs that together approximate a Gaussian of `sigma`.
std::array<int, 3> boxWidths(double sigma) {
    const int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double mIdeal =
        (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i)
        widths[i] = i < m ? lower : upper;
    return widths;
}

// One box pass along a line of `count` samples `step` bytes apart; outside counts as zero.
void boxLine(uchar* line, int count, int step, int radius, std::vector<int>& prefix) {
    prefix.assign(count + 1, 0);
    for (int i = 0; i < count; ++i)
        prefix[i + 1] = prefix[i] + line[i * step];
    const int width = 2 * radius + 1;
    for (int i = 0; i < count; ++i) {
        const int lo = std::max(0, i - radius);
        const int hi = std::min(count, i + radius + 1);
        line[i * step] = uchar((prefix[hi] - prefix[lo] + width / 2) / width);
    }
}

struct Key {
    int radius, sigma, rgba, dpr, width, height;
    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char*>(this), sizeof(Key)); }
};

struct Blurred {
    QImage image;
    QColor centre;     // the flat colour in the middle of a nine-patch
    quint64 round = 0; // the last round of pages it was painted in
    QImage middle;     // of a box stretched along its width only: its middle line, repeated
};

// The side of the repeated middle line, in logical pixels.
constexpr int kMiddleRepeat = 64;

quint64& shadowRound() {
    static quint64 round = 0;
    return round;
}

// Looked up for a paint: counts as painted in this round.
Blurred* usedEntry(const QByteArray& id);

int& blurs() {
    static int count = 0;
    return count;
}

// The largest shadow composed into an image of its own, in logical pixels (a card of about
// 1000 x 450): the shadow of a taller one (a card holding a long list) is stretched from its
// patches, clipped to what is painted, rather than kept as many megabytes while it is shown.
constexpr double kComposedShadowMaxArea = 512 * 1024;

QCache<QByteArray, Blurred>& cache() {
    static QCache<QByteArray, Blurred> pixmaps(24 * 1024 * 1024); // cost in bytes
    return pixmaps;
}

Blurred* usedEntry(const QByteArray& id) {
    Blurred* entry = cache().object(id);
    if (entry)
        entry->round = shadowRound();
    return entry;
}

// True the first time `id` is asked for (of the last few hundred asked).
QCache<QByteArray, char>& asked() {
    static QCache<QByteArray, char> ids(256);
    return ids;
}

bool firstAsk(const QByteArray& id) {
    if (asked().contains(id))
        return false;
    asked().insert(id, new char(0));
    return true;
}

// Whether a box of this shape, colour and width was asked at `height` the last time too.
bool settledAt(const QByteArray& slot, int height) {
    static QHash<QByteArray, int> last;
    if (last.size() > 512)
        last.clear();
    int& previous = last[slot];
    const bool same = previous == height;
    previous = height;
    return same;
}

// A white rounded box of `box` size blurred by `sigma`, with `pad` px of room on each side.
QImage blurredBox(QSizeF box, double radius, double sigma, double pad, double dpr) {
    const QSize pixels(int(std::ceil((box.width() + 2 * pad) * dpr)),
                       int(std::ceil((box.height() + 2 * pad) * dpr)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(QPointF(pad, pad), box), radius, radius);
    }
    // Only the coverage is kept (each colour tints it): a quarter of the memory and of the blur.
    image = image.convertToFormat(QImage::Format_Alpha8);
    blurImage(image, sigma * dpr);
    ++blurs();
    image.setDevicePixelRatio(dpr);
    return image;
}

// `marginY` 0: a box too low for corners of its own, stretched along its width only (its middle
// is no flat colour then).
void drawNinePatch(QPainter& painter, const QRectF& target, const Blurred& blurred, double margin,
                   double marginY) {
    const QImage& image = blurred.image;
    const double dpr = image.devicePixelRatio();
    const double sw = image.width(), sh = image.height();
    const double sm = margin * dpr, smy = marginY * dpr;
    const double xs[] = {0, sm, sw - sm, sw};
    const double ys[] = {0, smy, sh - smy, sh};
    const double xt[] = {target.left(), target.left() + margin, target.right() - margin, target.right()};
    const double yt[] = {target.top(), target.top() + marginY, target.bottom() - marginY, target.bottom()};
    // Whole pixels and no antialiasing keep every patch on the fast blit path.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF dest = QRectF(QPointF(std::round(xt[col]), std::round(yt[row])),
                                       QPointF(std::round(xt[col + 1]), std::round(yt[row + 1])));
            if (dest.isEmpty())
                continue;
            if (row == 1 && col == 1 && marginY > 0) {
                // The middle is one flat colour: a fill is far cheaper than a stretched image.
                painter.fillRect(dest, blurred.centre);
                continue;
            }
            const QRectF source(xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]);
            if (source.isEmpty())
                continue;
            if (marginY == 0 && col == 1 && !blurred.middle.isNull()) {
                // The line repeated, blitted along the box: a blit scaled from the one line
                // cost twice the whole shadow. Every column of it is that line.
                const QImage& middle = blurred.middle;
                for (double x = dest.left(); x < dest.right(); x += kMiddleRepeat) {
                    const double w = std::min(double(kMiddleRepeat), dest.right() - x);
                    painter.drawImage(QRectF(x, dest.top(), w, dest.height()), middle,
                                      QRectF(0, 0, w * dpr, middle.height()));
                }
                continue;
            }
            painter.drawImage(dest, image, source);
        }
    }
    painter.restore();
}

} // namespace

double blurSigma(double blurRadius) {
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

QMargins shadowReach(const Shadow& shadow) {
    const int reach = int(std::ceil(3 * blurSigma(shadow.blur)));
    return QMargins(std::max(0, reach - int(std::floor(shadow.offset.x()))),
                    std::max(0, reach - int(std::floor(shadow.offset.y()))),
                    std::max(0, reach + int(std::ceil(shadow.offset.x()))),
                    std::max(0, reach + int(std::ceil(shadow.offset.y()))));
}

void blurImage(QImage& image, double sigma) {
    if (sigma <= 0 || image.isNull())
        return;
    const int bytes = image.format() == QImage::Format_Alpha8 ? 1 : 4;
    const int w = image.width(), h = image.height();
    std::vector<int> prefix;
    for (int width : boxWidths(sigma)) {
        const int radius = (width - 1) / 2;
        if (radius <= 0)
            continue;
        for (int y = 0; y < h; ++y) {
            uchar* line = image.scanLine(y);
            for (int c = 0; c < bytes; ++c)
                boxLine(line + c, w, bytes, radius, prefix);
        }
        const int stride = int(image.bytesPerLine());
        uchar* bits = image.bits();
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < bytes; ++c)
                boxLine(bits + x * bytes + c, h, stride, radius, prefix);
        }
    }
}

void blurCoverage(QImage& image, double sigma) {
    if (sigma <= 0 || image.isNull())
        return;
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
    QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    blurImage(alpha, sigma);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* a = alpha.constScanLine(y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = a[x] * 0x01010101u;
    }
}

QImage tinted(const QImage& mask, const QColor& color) {
    QImage out = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), color);
    }
    // A copy without the paint engine the image keeps once painted on: tints are kept.
    return out.copy();
}

namespace {

// `mayCompose` false: the patches are stretched onto the painter, never composed into an image.
void paintShadowImpl(QPainter& painter, const QRectF& box, double radius, const Shadow& shadow,
                     bool mayCompose);

// Paints `shadow` from the tint of its colour made opaque, faded by the painter. `nearColour`:
// the colour is first rounded to one shared by its neighbours.
void paintShadowFaded(QPainter& painter, const QRectF& box, double radius, Shadow shadow, bool nearColour,
                      bool mayCompose) {
    const auto near = [](int v) { return (v & ~15) | 8; };
    const double alpha = shadow.color.alphaF();
    shadow.color =
        nearColour ? QColor(near(shadow.color.red()), near(shadow.color.green()), near(shadow.color.blue()))
                   : QColor(shadow.color.red(), shadow.color.green(), shadow.color.blue());
    painter.save();
    painter.setOpacity(painter.opacity() * alpha);
    paintShadowImpl(painter, box, radius, shadow, mayCompose);
    painter.restore();
}

void paintShadowImpl(QPainter& painter, const QRectF& box, double radius, const Shadow& shadow,
                     bool mayCompose) {
    if (shadow.color.alpha() == 0 || box.isEmpty())
        return;
    if (shadow.color.alpha() < 255 && AppTheme::instance().changing()) {
        // Each frame of a theme change brings a new colour: nearby colours share one opaque
        // tint, faded by the painter, instead of tinting the mask again for every frame.
        paintShadowFaded(painter, box, radius, shadow, true, false);
        return;
    }
    const double sigma = blurSigma(shadow.blur);
    const double pad = std::ceil(3 * sigma);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    radius = std::min({radius, box.width() / 2, box.height() / 2});
    const QRectF target = box.translated(shadow.offset).adjusted(-pad, -pad, pad, pad);
    const double side = 2 * radius + 2 * pad + 1; // smallest box the nine-patch can stretch
    const bool nine = box.width() >= side && box.height() >= side;
    // Too low for a nine-patch (a button): blurred at its own height and stretched along its
    // width, so boxes of one height and colour share it whatever their widths.
    const bool wide = !nine && box.width() >= side;

    Key key{int(std::lround(radius * 4)),
            int(std::lround(sigma * 100)),
            int(shadow.color.rgba()),
            int(std::lround(dpr * 100)),
            nine || wide ? 0 : int(std::lround(box.width() * 4)),
            nine ? 0 : int(std::lround(box.height() * 4))};
    const QByteArray id = key.bytes();
    Blurred* blurred = usedEntry(id);
    if (!blurred) {
        // The blur depends on the shape only: a new colour (each frame of a theme change) tints
        // the same mask again instead of blurring anew.
        Key maskKey = key;
        maskKey.rgba = 0;
        const QByteArray maskId = maskKey.bytes() + QByteArrayLiteral("|mask");
        QImage maskImage;
        if (const Blurred* mask = usedEntry(maskId)) {
            maskImage = mask->image;
        } else {
            const QSizeF size = nine ? QSizeF(side, side) : wide ? QSizeF(side, box.height()) : box.size();
            paintPooled([&] { maskImage = blurredBox(size, radius, sigma, pad, dpr); });
            cache().insert(maskId, new Blurred{maskImage, Qt::white, shadowRound(), {}},
                           int(maskImage.sizeInBytes()));
        }
        QImage image;
        paintPooled([&] { image = tinted(maskImage, shadow.color); });
        image.setDevicePixelRatio(dpr);
        blurred =
            new Blurred{image, image.pixelColor(image.width() / 2, image.height() / 2), shadowRound(), {}};
        cache().insert(id, blurred, int(image.sizeInBytes()));
    }
    if (nine) {
        // Stretching the patches costs more than blitting: compose once per box size.
        Key sized = key;
        sized.width = int(std::lround(box.width() * 4));
        sized.height = int(std::lround(box.height() * 4));
        const QByteArray sizedId = sized.bytes() + QByteArrayLiteral("|composed");
        const QRectF local(QPointF(0, 0), target.size());
        const QSize pixels(int(std::ceil(local.width() * dpr)), int(std::ceil(local.height() * dpr)));
        Blurred* hit = usedEntry(sizedId);
        // A colour asked for the first time (each frame of a theme change brings a new one) is
        // stretched straight onto the painter: composing a full-size image for a colour that is
        // gone by the next frame costs more than it saves. A colour asked again is composed.
        // Only at whole pixel ratios: at fractional ones the patches' edges land apart. Never
        // while the theme changes: its colours come back when it is switched to and fro, and a
        // full-size image for each panel on each frame pushed the others out of the cache.
        // A box asked at another height than the last time (a card that grows as the user types)
        // is stretched too: an image for each height pushed the blurs out of the cache.
        Key slot = sized;
        slot.height = 0;
        const bool settled = settledAt(slot.bytes(), sized.height);
        const bool again = hit || (!AppTheme::instance().changing() &&
                                   (dpr != std::floor(dpr) || (!firstAsk(sizedId) && settled)));
        // Painted into a small picture (a kept piece of a card's surface, what lies under a
        // dot), the patches clipped to it cost little: a full-size image for the whole box
        // would be kept for a few pixels of it.
        const QPaintDevice* device = painter.device();
        const bool intoPiece =
            !hit && device && device->devType() == QInternal::Image &&
            qint64(device->width()) * device->height() * 4 < qint64(pixels.width()) * pixels.height();
        if (!mayCompose || !again || intoPiece || local.width() * local.height() > kComposedShadowMaxArea ||
            qint64(pixels.width()) * pixels.height() * 4 > cache().maxCost()) {
            // Too tall to keep (a long list's card), or not asked for before: stretch the
            // patches, clipped to what is painted.
            painter.save();
            painter.translate(std::round(target.left()), std::round(target.top()));
            drawNinePatch(painter, local, *blurred, radius + 2 * pad, radius + 2 * pad);
            painter.restore();
            return;
        }
        // A copy of the image, not the cache's entry, which the cache may drop at any insert.
        QImage composed;
        if (hit)
            composed = hit->image;
        else {
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            paintPooled([&] {
                image.fill(Qt::transparent);
                QPainter p(&image);
                drawNinePatch(p, local, *blurred, radius + 2 * pad, radius + 2 * pad);
            });
            composed = image;
            cache().insert(sizedId, new Blurred{image, blurred->centre, shadowRound(), {}},
                           int(image.sizeInBytes()));
        }
        painter.drawImage(QPointF(std::round(target.left()), std::round(target.top())), composed);
    } else if (wide) {
        if (blurred->middle.isNull()) {
            const QImage& image = blurred->image;
            const int line = int(std::lround((radius + 2 * pad) * dpr));
            blurred->middle = image.copy(line, 0, 1, image.height())
                                  .scaled(int(std::ceil(kMiddleRepeat * dpr)), image.height());
            blurred->middle.setDevicePixelRatio(dpr);
        }
        // On whole device pixels, where the blurred box itself would land.
        painter.save();
        painter.translate(std::round(target.left() * dpr) / dpr, std::round(target.top() * dpr) / dpr);
        drawNinePatch(painter, QRectF(QPointF(0, 0), target.size()), *blurred, radius + 2 * pad, 0);
        painter.restore();
    } else
        painter.drawImage(target.topLeft(), blurred->image);
}

} // namespace

void paintShadow(QPainter& painter, const QRectF& box, double radius, const Shadow& shadow) {
    paintShadowImpl(painter, box, radius, shadow, true);
}

void paintEasingShadow(QPainter& painter, const QRectF& box, double radius, const Shadow& shadow) {
    if (shadow.color.alpha() == 255 || shadow.color.alpha() == 0)
        paintShadowImpl(painter, box, radius, shadow, true);
    else
        paintShadowFaded(painter, box, radius, shadow, false, false);
}

void paintStretchedShadow(QPainter& painter, const QRectF& box, double radius, const Shadow& shadow) {
    paintShadowImpl(painter, box, radius, shadow, false);
}

int shadowCacheCount() {
    return cache().count();
}

int shadowBlurCount() {
    return blurs();
}

void beginShadowRound() {
    ++shadowRound();
}

void releaseShadowsOfEarlierRounds() {
    const quint64 now = shadowRound();
    for (const QByteArray& id : cache().keys()) {
        if (const Blurred* entry = cache().object(id); entry && entry->round != now)
            cache().remove(id);
    }
}

void clearShadowCache() {
    cache().clear();
    asked().clear();
}

namespace {

// Wrappers that leave their child's outside painting to their own parent: plain containers
// and widgets that ask for it. A scroll area's viewport is a boundary: what lies in it scrolls.
bool passesThrough(const QWidget* widget) {
    if (widget->isWindow() || !widget->parentWidget())
        return false;
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
        area && area->viewport() == widget)
        return false;
    if (widget->property("talvixShadowPassThrough").toBool())
        return true;
    return widget->metaObject() == &QWidget::staticMetaObject;
}

// Where outside painting ends whatever it asks: the window and a scroll area's viewport.
bool boundary(const QWidget* widget) {
    if (widget->isWindow() || !widget->parentWidget())
        return true;
    auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget;
}

// An opaque picture of what lies under part of a layer, just below it (setUnderPicture()).
class UnderPicture : public QWidget {
public:
    explicit UnderPicture(QWidget* parent) : QWidget(parent), m_cache(new BackdropCache(this)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        m_cache->setLeaveOutAbove(true);
        m_cache->setUnderScene(true);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        m_cache->paint(p, event->region());
    }

private:
    BackdropCache* m_cache;
};

} // namespace

void passShadowsThrough(QWidget* wrapper) {
    wrapper->setProperty("talvixShadowPassThrough", true);
    setPaintsNothing(wrapper);
}

void passShadowsThroughWhenCut(QWidget* wrapper) {
    wrapper->setProperty("talvixShadowPassWhenCut", true);
}

BackLayer::BackLayer(QWidget* owner, PaintFunction paint)
    : QWidget(nullptr), m_owner(owner), m_paint(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    owner->installEventFilter(this);
    QPointer<BackLayer> self(this);
    connect(owner, &QObject::destroyed, this, [self] {
        if (self)
            self->deleteLater();
    });
    follow();
}

void BackLayer::setMargins(const QMargins& margins) {
    if (margins == m_margins)
        return;
    m_margins = margins;
    follow();
    update();
}

bool BackLayer::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        follow(false);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

BackLayer::~BackLayer() {
    delete m_under.data(); // a sibling, not ours to keep
}

void BackLayer::queueFollow() {
    if (m_followQueued)
        return;
    m_followQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_followQueued = false;
            follow(true);
        },
        Qt::QueuedConnection);
}

void BackLayer::follow(bool mayMove) {
    place(mayMove);
    placeUnder(mayMove);
}

void BackLayer::place(bool mayMove) {
    if (!m_owner)
        return;
    // The host is the first ancestor that is not a pass-through wrapper; `anchor` is the
    // host's child that holds the owner, so the layer sits right below it.
    QWidget* anchor = m_owner;
    QWidget* host = m_owner->parentWidget();
    QWidget* wrapperHost = host;
    while (wrapperHost && passesThrough(wrapperHost))
        wrapperHost = wrapperHost->parentWidget();
    const auto cuts = [this](const QWidget* candidate) {
        return !candidate->rect().contains(
            QRect(m_owner->mapTo(candidate, QPoint(0, 0)), m_owner->size()).marginsAdded(m_margins));
    };
    const auto passesWhenCut = [&cuts](const QWidget* candidate) {
        return candidate->property("talvixShadowPassWhenCut").toBool() && !boundary(candidate) &&
               cuts(candidate);
    };
    while (host &&
           (passesThrough(host) || passesWhenCut(host) || (m_spill && !boundary(host) && cuts(host)))) {
        anchor = host;
        host = host->parentWidget();
    }
    if (!mayMove && host != wrapperHost && host != parentWidget()) {
        // A host found by the boxes' sizes changes while Qt shows or lays out the tree: move
        // there once that is over.
        queueFollow();
        return;
    }
    // Watch every wrapper on the way up: they move the owner too, and one without a parent
    // yet will get one later.
    for (QWidget* w = m_owner->parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this); // installing twice keeps one entry
        if (w == host)
            break;
    }
    if (!host || m_owner->isWindow()) {
        hide();
        return;
    }
    if (parentWidget() != host)
        setParent(host);
    const QPoint at = m_owner->mapTo(host, QPoint(0, 0));
    setGeometry(QRect(at, m_owner->size()).marginsAdded(m_margins));
    setVisible(m_owner->isVisibleTo(host));
    if (!m_spill) {
        // Below the anchor, among the layers of the anchor's branch, yet above the layers of
        // what holds the owner (a panel's surface under a button's glow on it).
        QWidget* under = anchor;
        bool inPlace = false;
        const QObjectList& siblings = host->children();
        for (qsizetype i = siblings.indexOf(anchor) - 1; i >= 0; --i) {
            if (siblings[i] == this) {
                inPlace = true;
                break;
            }
            auto* below = qobject_cast<BackLayer*>(siblings[i]);
            QWidget* owner = below ? below->owner() : nullptr;
            if (!owner || !(owner == anchor || anchor->isAncestorOf(owner)) || owner == m_owner ||
                owner->isAncestorOf(m_owner))
                break;
            under = below;
        }
        if (inPlace)
            return;
        if (!mayMove) {
            // Not while Qt goes through the host's children (showing them).
            queueFollow();
            return;
        }
        stackUnder(under);
        return;
    }
    // Just above the anchor: below the first widget that follows it.
    const QObjectList& siblings = host->children();
    bool after = false;
    for (QObject* child : siblings) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w == this || w == m_under)
            continue;
        if (after) {
            stackUnder(w);
            return;
        }
        after = w == anchor;
    }
    raise();
}

void BackLayer::setUnderPicture(const QRect& box) {
    if (box == m_underBox && (box.isEmpty() || m_under))
        return;
    m_underBox = box;
    if (box.isEmpty()) {
        delete m_under.data();
        return;
    }
    if (!m_under)
        m_under = new UnderPicture(nullptr);
    placeUnder(true);
}

void BackLayer::placeUnder(bool mayMove) {
    if (!m_under)
        return;
    QWidget* host = parentWidget();
    if (!host) {
        m_under->hide();
        return;
    }
    if (m_under->parentWidget() != host) {
        if (!mayMove) {
            queueFollow();
            return;
        }
        m_under->setParent(host);
    }
    const QRect box = m_underBox.translated(pos()) & host->rect();
    m_under->setGeometry(box);
    // Right below the layer.
    QWidget* previous = nullptr;
    for (QObject* child : host->children()) {
        if (child == this)
            break;
        if (auto* w = qobject_cast<QWidget*>(child))
            previous = w;
    }
    if (previous != m_under) {
        if (!mayMove) {
            queueFollow();
            return;
        }
        m_under->stackUnder(this);
    }
    m_under->setVisible(!isHidden() && !box.isEmpty());
}

void BackLayer::setSpill(bool spill) {
    if (spill == m_spill)
        return;
    m_spill = spill;
    follow(true);
}

void BackLayer::setCover(QWidget* cover, bool covers) {
    setCoverIn(m_covers, cover, covers);
}

void BackLayer::setCoverAbove(QWidget* cover, bool covers) {
    setCoverIn(m_coversAbove, cover, covers);
}

void BackLayer::update() {
    emit changed();
    QWidget::update();
}

void BackLayer::update(const QRect& rect) {
    emit changed();
    QWidget::update(rect);
}

void BackLayer::update(const QRegion& region) {
    emit changed();
    QWidget::update(region);
}

void BackLayer::paintEvent(QPaintEvent* event) {
    if (!m_owner || !m_paint)
        return;
    QRegion region = uncoveredPart(this, event->region(), m_coversAbove);
    for (const QPointer<QWidget>& cover : std::as_const(m_covers)) {
        if (cover && cover->isVisible() && cover->testAttribute(Qt::WA_OpaquePaintEvent) &&
            m_owner->isAncestorOf(cover))
            region -=
                QRect(cover->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0)), cover->size());
    }
    if (region.isEmpty())
        return;
    m_painting = region;
    QPainter painter(this);
    painter.setClipRegion(region);
    painter.setRenderHint(QPainter::Antialiasing);
    m_paint(painter, QRectF(m_margins.left(), m_margins.top(), m_owner->width(), m_owner->height()));
    m_painting = QRegion();
}

} // namespace talvix
