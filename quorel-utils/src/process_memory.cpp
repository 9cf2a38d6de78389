#include "quorel/utils/process_memory.hpp"

#include <sys/resource.h>

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quorel {

std::optional<std::size_t> address_space_bound() {
    static const std::optional<std::size_t> bound = []() -> std::optional<std::size_t> {
        rlimit limit{};
        if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return std::nullopt;
        return std::size_t(limit.rlim_cur);
    }();
    return bound;
}

bool keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
    constexpr int kMiB = 1 << 20;
    // Each call returns 1 on success; a fixed mapping threshold also stops
    // glibc from moving it as blocks are freed.
    const bool trim = mallopt(M_TRIM_THRESHOLD, 256 * kMiB) == 1;
    const bool pad = mallopt(M_TOP_PAD, 16 * kMiB) == 1;
    const bool mmap = mallopt(M_MMAP_THRESHOLD, 32 * kMiB) == 1;
    // Small blocks go back to their heap's free lists, merged with their
    // neighbours, when they are freed, rather than onto a fast list that the
    // heap's next large request must sort out. A compile thread that drops
    // a document frees the blocks that the pool's threads made into their
    // heaps; left on fast lists, each worker paid for sorting them at the
    // start of the next document's first page run.
    const bool fast = mallopt(M_MXFAST, 0) == 1;
    // Each thread's heap reserves 64 MiB of address space before it holds
    // anything: under a bounded address space the threads of the libraries
    // (librsvg's filters run on one per core) used it up, and their drawing
    // failed with most of the memory unused. There threads share two heaps.
    bool arenas = true;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        arenas = mallopt(M_ARENA_MAX, 2) == 1;
    return trim && pad && mmap && fast && arenas;
#else
    return false;
#endif
}

bool make_thread_heaps_whole() {
#if defined(__GLIBC__)
    // A new heap takes the pad at once, so with 64 MiB (what a thread's heap
    // reserves) each is writable whole from its first block.
    if (address_space_bound()) return true;
    return mallopt(M_TOP_PAD, 64 << 20) == 1;
#else
    return false;
#endif
}

void release_freed_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace quorel
