/*
 * Makes each named curve once, on first use, and hands out a reference to that shared object; the
 * heartbeat is joined from two of them.
 */
#include "kit/curves.h"

#include <QPointF>
#include <algorithm>

namespace talvix::curves {

QEasingCurve cubic(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

const QEasingCurve& easeIn() {
    static const QEasingCurve curve = cubic(0.42, 0, 1, 1);
    return curve;
}

const QEasingCurve& easeOut() {
    static const QEasingCurve curve = cubic(0, 0, 0.58, 1);
    return curve;
}

const QEasingCurve& easeInOut() {
    static const QEasingCurve curve = cubic(0.42, 0, 0.58, 1);
    return curve;
}

const QEasingCurve& outCubic() {
    static const QEasingCurve curve(QEasingCurve::OutCubic);
    return curve;
}

const QEasingCurve& outBack() {
    static const QEasingCurve curve(QEasingCurve::OutBack);
    return curve;
}

// Times outside 0 to 1 are clamped first, so both ends give 0. At t = 0.09 the rise reads easeOut
// at 0.5; at t = 0.59 the fall reads easeIn at 0.5.
double beep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    if (t < 0.18)
        return easeOut().valueForProgress(t / 0.18);
    return 1.0 - easeIn().valueForProgress((t - 0.18) / 0.82);
}

} // namespace talvix::curves
