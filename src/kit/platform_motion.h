#pragma once

namespace talvix {

// The platform's own "reduce motion" setting, read once at start (plain C++: no Qt here).
bool platformReducedMotion();

} // namespace talvix
