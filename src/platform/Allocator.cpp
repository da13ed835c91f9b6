#include "platform/Allocator.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessaviro {

void LimitAllocatorArenas() {
#if defined(__GLIBC__)
    // Two arenas: the main thread's and one that the others share. With the demo
    // showing every effect back to back, the player held 348-360 MB from its first
    // minute on, against 446 MB at first and 600 MB after a quarter of an hour with
    // glibc's default (16 arenas on two cores).
    constexpr int kArenas = 2;
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr) {
        mallopt(M_ARENA_MAX, kArenas);
    }
#endif
}

} // namespace tessaviro
