#pragma once

class QPainter;

namespace talvix {

// The walking mongoose, in side view, drawn facing left into a design box 200 units
// wide: the body's pivot is at (100, 100), the snout near x = 4 and the feet near y = 130. The
// caller scales the painter and, to face right, mirrors it. The painter's state is restored.
//
// - nearStep, farStep: 0..1, phases of the near legs (and of the bob) and of the far legs;
// - stand: 0..1, blend from the walking pose to the standing pose (the body rises 7 units, the
//   legs straighten and grow 7 units longer);
// - swing: how far the legs swing and the body squashes (0 none, 1 full);
// - bob: how far the body rises at nearStep 1; headTilt: degrees, clockwise on screen.
void paintMongoose(QPainter& painter, double nearStep, double farStep, double stand, double swing,
                   double bob = 9, double headTilt = 0);

} // namespace talvix
