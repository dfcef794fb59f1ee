/*
 * Turns an asset path and a logical size into a pixmap at device resolution, and builds the shield
 * outline as a path that can be scaled. A picture request goes through the byte-limited cache
 * first; on a miss the path is resolved to an existing file, drawn as SVG or else as a raster
 * image, and stored for later calls.
 */
#include "kit/brand_art.h"

#include "core/crash_log.h"
#include "kit/kit_assets.h"

#include <QCache>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QTransform>
#include <cmath>

namespace talvix {
namespace {

QString resolve(const QString& path) {
    QStringList candidates{path};
    if (!path.startsWith(QLatin1Char(':')))
        candidates << QStringLiteral(":/") + path;
    // Walks a copy because the loop appends to the list. For "a/b.png" the order becomes a/b.png,
    // :/a/b.png, a/b.svg, :/a/b.svg, so an existing raster file wins over its vector twin.
    for (const QString& candidate : QStringList(candidates)) {
        if (candidate.endsWith(QLatin1String(".png")))
            candidates << candidate.left(candidate.size() - 4) + QLatin1String(".svg");
    }
    for (const QString& candidate : candidates) {
        if (QFile::exists(candidate))
            return candidate;
    }
    return path;
}

} // namespace

namespace {
QCache<QString, QPixmap>& pixmapCache() {
    static QCache<QString, QPixmap> cache(16 * 1024 * 1024); // cost in bytes
    return cache;
}
} // namespace

void clearBrandPixmaps() {
    pixmapCache().clear();
}

QPixmap brandPixmap(const QString& path, const QSizeF& size, double dpr) {
    ensureKitAssets();
    QCache<QString, QPixmap>& cache = pixmapCache();
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    if (pixels.isEmpty())
        return {};
    const QString key = QStringLiteral("%1|%2x%3").arg(path).arg(pixels.width()).arg(pixels.height());
    if (QPixmap* hit = cache.object(key))
        return *hit;
    QPixmap pixmap(pixels);
    pixmap.fill(Qt::transparent);
    const QString file = resolve(path);
    QSvgRenderer renderer(file);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    } else {
        const QImage image(file);
        if (image.isNull()) {
            CrashLog::record(QStringLiteral("drawing"), QStringLiteral("missing picture %1").arg(path));
        } else {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), image);
        }
    }
    // Set after drawing: the painters above work in device pixels, and an earlier ratio would
    // enlarge their target rectangle.
    pixmap.setDevicePixelRatio(dpr);
    // The cache owns this copy and may delete it at once if it exceeds the budget, so the local
    // pixmap is returned. A 100 by 100 picture costs 40000.
    cache.insert(key, new QPixmap(pixmap), int(pixels.width() * pixels.height() * 4));
    return pixmap;
}

const QPainterPath& crestPath() {
    static const QPainterPath path = [] {
        QPainterPath p;
        p.moveTo(50, 4);
        p.cubicTo(63, 11, 77, 14, 91, 14);
        p.lineTo(91, 47);
        p.cubicTo(91, 72, 73, 88, 50, 97);
        p.cubicTo(27, 88, 9, 72, 9, 47);
        p.lineTo(9, 14);
        p.cubicTo(23, 14, 37, 11, 50, 4);
        p.closeSubpath();
        return p;
    }();
    return path;
}

QPainterPath crestOutline(const QPointF& centre, double artSize, double k) {
    QTransform t;
    t.translate(centre.x(), centre.y());
    const double s = artSize / 100.0 * k;
    t.scale(s, s);
    // Applied to points first, moving the box's middle to the origin. With artSize 200 and k 1,
    // the tip (50, 4) lands 93 above the centre.
    t.translate(-50, -50.5);
    return t.map(crestPath());
}

} // namespace talvix
