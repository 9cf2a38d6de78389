#include "quorel/utils/process_memory.hpp"

#include <sys/resource.h>

#include <atomic>
#include <cstdlib>  // defines __GLIBC__ on glibc
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quorel {

namespace {

constexpr int kMiB = 1 << 20;
constexpr int kKeptFreed = 256 * kMiB;
constexpr int kTopGrowth = 16 * kMiB;
// What a thread heap keeps of its free top when it is handed back: a
// request's first blocks on that thread fault in no new pages.
constexpr int kKeptTop = 1 * kMiB;

// Whether the settings below were taken (the heaps' tops kept).
std::atomic<bool> freed_memory_kept{false};
// How far the top of a heap grows at a time, as the process chose it: a
// release of the heaps' tops sets it back to this.
std::atomic<int> top_growth{kTopGrowth};

}  // namespace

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
    // Each call returns 1 on success; a fixed mapping threshold also stops
    // glibc from moving it as blocks are freed.
    const bool trim = mallopt(M_TRIM_THRESHOLD, kKeptFreed) == 1;
    const bool pad = mallopt(M_TOP_PAD, kTopGrowth) == 1;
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
    if (trim && pad) freed_memory_kept.store(true, std::memory_order_relaxed);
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
    constexpr int kWholeHeap = 64 * kMiB;
    if (mallopt(M_TOP_PAD, kWholeHeap) != 1) return false;
    top_growth.store(kWholeHeap, std::memory_order_relaxed);
    return true;
#else
    return false;
#endif
}

void release_freed_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

namespace {

// One release at a time lowers and restores the settings, which are the
// process's.
std::mutex& release_lock() {
    static std::mutex lock;
    return lock;
}

void restore_kept_settings() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, kKeptFreed);
    mallopt(M_TOP_PAD, top_growth.load(std::memory_order_relaxed));
#endif
}

}  // namespace

HeapTopRelease::HeapTopRelease() {
#if defined(__GLIBC__)
    if (!freed_memory_kept.load(std::memory_order_relaxed)) return;
    release_lock().lock();
    mallopt(M_TOP_PAD, kKeptTop);
    mallopt(M_TRIM_THRESHOLD, kKeptTop);
    open_.store(true, std::memory_order_release);
    locked_ = true;
#endif
}

HeapTopRelease::~HeapTopRelease() {
    close();
    if (locked_) release_lock().unlock();
    release_freed_memory();
}

void HeapTopRelease::release_own_top() const {
#if defined(__GLIBC__)
    if (!open_.load(std::memory_order_acquire)) return;
    // A block large enough that its free asks the heap to shrink its top
    // (from 64 KiB), and small enough to come from the heap rather than a
    // mapping.
    void* block = std::malloc(128 * 1024);
    // The block escapes, so that the pair is not optimised away.
    asm volatile("" : : "g"(block) : "memory");
    std::free(block);
#endif
}

void HeapTopRelease::close() {
    if (open_.exchange(false, std::memory_order_acq_rel)) restore_kept_settings();
}

}  // namespace quorel
