/*
 * Holds the dark and light colour sets and derives values from them: a blend of two sets and a
 * gradient from one. Each constant set is built on first use and shared by reference from then on,
 * while blends are returned as new values.
 */
#include "core/theme/shield_colors.h"

#include <QtGlobal>
#include <cmath>

namespace talvix {
namespace {

// Values are 0xAARRGGBB. fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb
// ignores: 0x8C0E1C30 is alpha 140, red 14, green 28, blue 48.
QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}

// One channel, rounded to the nearest whole number: from 43 to 14 at 0.5 is 28.5, giving 29. The
// bounds keep the channel valid when t lies outside 0 to 1.
int mix(int from, int to, double t) {
    return qBound(0, int(std::lround(from + (to - from) * t)), 255);
}

// Alpha is blended like the other channels, so a colour can fade between clear and opaque.
QColor mix(const QColor& from, const QColor& to, double t) {
    return QColor(mix(from.red(), to.red(), t), mix(from.green(), to.green(), t),
                  mix(from.blue(), to.blue(), t), mix(from.alpha(), to.alpha(), t));
}

} // namespace

const ShieldColors& ShieldColors::dark() {
    static const ShieldColors colors{
        .safe = argb(0xFF2BD49A),
        .danger = argb(0xFFFF5C6C),
        .warning = argb(0xFFF2B23A),
        .neutral = argb(0xFF8FA0B5),
        .brand = argb(0xFF1E9BF0),
        .accent = argb(0xFF19C7B5),
        .background = argb(0xFF06111F),
        .panel = argb(0x8C0E1C30),
        .divider = argb(0x1FFFFFFF),
        .muted = argb(0xFF8FA3BC),
        .hover = argb(0x0FFFFFFF),
        .shadow = argb(0x00000000),
    };
    return colors;
}

const ShieldColors& ShieldColors::light() {
    static const ShieldColors colors{
        .safe = argb(0xFF0E9F6E),
        .danger = argb(0xFFD62839),
        .warning = argb(0xFFC77A06),
        .neutral = argb(0xFF67788D),
        .brand = argb(0xFF0E86E0),
        .accent = argb(0xFF0FB3A3),
        .background = argb(0xFFEEF5FA),
        .panel = argb(0xD9FFFFFF),
        .divider = argb(0x1A0B2540),
        .muted = argb(0xFF56677D),
        .hover = argb(0x0D0B2540),
        .shadow = argb(0x1A0B4A80),
    };
    return colors;
}

// Without another set the result is this one, whatever t is.
ShieldColors ShieldColors::lerp(const ShieldColors* other, double t) const {
    if (!other) {
        return *this;
    }
    // The names must follow the declaration order of the struct. A colour added there needs a line
    // here too, or blended sets would carry an invalid QColor for it.
    return ShieldColors{
        .safe = mix(safe, other->safe, t),
        .danger = mix(danger, other->danger, t),
        .warning = mix(warning, other->warning, t),
        .neutral = mix(neutral, other->neutral, t),
        .brand = mix(brand, other->brand, t),
        .accent = mix(accent, other->accent, t),
        .background = mix(background, other->background, t),
        .panel = mix(panel, other->panel, t),
        .divider = mix(divider, other->divider, t),
        .muted = mix(muted, other->muted, t),
        .hover = mix(hover, other->hover, t),
        .shadow = mix(shadow, other->shadow, t),
    };
}

// The end points are in the coordinates of `rect`, so a shape that moves or changes size needs a
// new gradient.
QLinearGradient ShieldColors::brandGradient(const QRectF& rect) const {
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0.0, brand);
    gradient.setColorAt(1.0, accent);
    return gradient;
}

} // namespace talvix
