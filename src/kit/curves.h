#pragma once

#include <QEasingCurve>

namespace talvix::curves {

// A cubic Bézier from (0, 0) to (1, 1) through the two control points.
QEasingCurve cubic(double x1, double y1, double x2, double y2);

// The standard cubic easing curves.
const QEasingCurve& easeIn();    // (0.42, 0, 1, 1)
const QEasingCurve& easeOut();   // (0, 0, 0.58, 1)
const QEasingCurve& easeInOut(); // (0.42, 0, 0.58, 1)
const QEasingCurve& outCubic();
const QEasingCurve& outBack();

// The heartbeat: a quick rise over the first 18 % of the beat, then a slow fall.
double beep(double t);

} // namespace talvix::curves
