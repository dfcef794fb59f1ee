#include "core/animation_wake.h"

namespace talvix {

AnimationWake& animationWake() {
    static AnimationWake* instance = new AnimationWake; // never disposed
    return *instance;
}

} // namespace talvix
