#include "kit/platform_motion.h"

namespace talvix {

// Linux desktops have no common switch for this; the app follows its own setting only.
bool platformReducedMotion() {
    return false;
}

} // namespace talvix
