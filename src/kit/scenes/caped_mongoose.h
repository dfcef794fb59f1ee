#pragma once

#include <QColor>
#include <QPainterPath>

class QBrush;
class QPainter;

namespace talvix::caped {

// The pose of the caped mascot for one frame.
struct Pose {
    double tilt = 2;     // degrees, the whole figure about (100, 100)
    double stretchX = 1; // scale of the whole figure about (100, 100)
    double stretchY = 1;
    double reach = 0;     // vertical offset of the leading fist
    double backReach = 0; // horizontal offset of the trailing fist
    double nearLeg = -76; // degrees
    double farLeg = -64;  // degrees
    double tail = 22;     // degrees, about (150, 88)
    double head = 3;      // degrees, about (80, 80)
    double capePhase = 0; // radians
    double capeLift = 0;  // 0 at rest to -8 at full thrust
    double brow = 0;      // frown, 0..1
    double effort = 0.3;  // 0.3 calm .. 1 full effort
    double time = 0;      // scene time, for the small quick wobbles
    double blink = 0;     // 0 open .. 1 shut
};

// Paints the mascot dressed as a flying hero, in its own units: it faces towards smaller x
// (snout near x = 4, cape's free end near x = 245) and spans about y = 37 to 134. The
// painter's state is restored afterwards.
void paintCapedMongoose(QPainter& painter, const Pose& pose);

// The cape outline for a wave phase and a lift.
QPainterPath cape(double phase, double lift);

// One leg with its boot; (x, y) is the top-left corner of the unrotated leg.
void leg(QPainter& painter, const QBrush& paint, const QColor& boot, double x, double y, double width,
         double length, double angle);

// One gloved fist at (x, y).
void glove(QPainter& painter, double x, double y, double scale, double opacity);

// The colour with its opacity replaced by `alpha`, clamped to 0..1.
QColor a(QColor color, double alpha);

// The vertical scale of the eye (1 open): the squint that effort sets or the blink, whichever
// shuts it more.
double eyeOpening(const Pose& pose);

} // namespace talvix::caped
