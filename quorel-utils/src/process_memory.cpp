#include "quorel/utils/process_memory.hpp"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quorel {

bool keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
    constexpr int kMiB = 1 << 20;
    // Each call returns 1 on success; a fixed mapping threshold also stops
    // glibc from moving it as blocks are freed.
    const bool trim = mallopt(M_TRIM_THRESHOLD, 256 * kMiB) == 1;
    const bool pad = mallopt(M_TOP_PAD, 16 * kMiB) == 1;
    const bool mmap = mallopt(M_MMAP_THRESHOLD, 32 * kMiB) == 1;
    return trim && pad && mmap;
#else
    return false;
#endif
}

}  // namespace quorel
