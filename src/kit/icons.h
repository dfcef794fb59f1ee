#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QStringList>
#include <QStringView>
#include <optional>

class QPainter;

namespace talvix {

// Material icons, filled and outlined, by their ligature names ("check", "shield", ...).
enum class IconStyle { Filled, Outlined };

// The glyph of a named icon, or none for a name the table does not hold.
std::optional<char16_t> iconCodePoint(QStringView name, IconStyle style = IconStyle::Outlined);
// Every name the table holds, in its order.
QStringList iconNames();

QFont iconFont(double pixelSize, IconStyle style = IconStyle::Outlined);

// Draws the icon centred in `box`, `size` px tall (the box's shorter side when 0).
void paintIcon(QPainter& painter, const QRectF& box, QStringView name, const QColor& color,
               IconStyle style = IconStyle::Outlined, double size = 0);

// The icon as a pixmap for standard widgets (tool buttons, actions).
QPixmap iconPixmap(QStringView name, int size, const QColor& color, IconStyle style = IconStyle::Outlined,
                   double devicePixelRatio = 1.0);

} // namespace talvix
