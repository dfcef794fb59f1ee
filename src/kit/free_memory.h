#pragma once

namespace talvix {

// Hands the heap's free pages back to the system: the short-lived allocations of building a page
// and reading its answers, or pictures let go, leave free pages inside the heap, resident until then.
void returnFreedMemory();

} // namespace talvix
