/*
 * Trims the heap through glibc; with other libraries does nothing.
 */
#include "kit/free_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace talvix {

void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace talvix
