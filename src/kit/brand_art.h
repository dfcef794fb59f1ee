#pragma once

#include <QPainterPath>
#include <QPixmap>
#include <QSizeF>
#include <QString>

namespace talvix {

inline const QString kMarkPicture = QStringLiteral(":/assets/brand/mark.svg");

// A picture asset rendered at `size` (logical px) for `dpr`, cached. The brand art is vector;
// a raster name (".png") resolves to its vector twin.
QPixmap brandPixmap(const QString& path, const QSizeF& size, double dpr);
// Lets go of every picture made by brandPixmap (the window went off screen).
void clearBrandPixmaps();

// The shield's outline in a 100 by 101 unit box, built once.
const QPainterPath& crestPath();

// The crest centred on `centre`, scaled so that at k = 1 it is as large as a picture of edge
// `artSize`.
QPainterPath crestOutline(const QPointF& centre, double artSize, double k);

} // namespace talvix
