#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

namespace talvix {

// The app's twelve-colour set; one constant set per theme.
struct ShieldColors {
    QColor safe;
    QColor danger;
    QColor warning;
    QColor neutral;
    QColor brand;
    QColor accent;
    QColor background;
    QColor panel;
    QColor divider;
    QColor muted;
    QColor hover;
    QColor shadow;

    static const ShieldColors& dark();
    static const ShieldColors& light();

    // Each colour interpolated towards `other` at fraction t (0 gives this set).
    ShieldColors lerp(const ShieldColors* other, double t) const;
    // From the top-left to the bottom-right corner of `rect`, brand to accent.
    QLinearGradient brandGradient(const QRectF& rect) const;

    bool operator==(const ShieldColors&) const = default;
};

} // namespace talvix
