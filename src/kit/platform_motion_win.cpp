#include "kit/platform_motion.h"

#include <windows.h>

namespace talvix {

// "Show animations in Windows" off means the user wants reduced motion.
bool platformReducedMotion() {
    BOOL animations = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0))
        return false;
    return animations == FALSE;
}

} // namespace talvix
