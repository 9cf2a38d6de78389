// Counts the bytes live on the heap, and their peak, through the program's
// operator new and delete.
#include "heap_accounting.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

// The replaced operators pass each block through counted on allocation and uncounted on release.
// Both measure it with malloc_usable_size, so the amounts cancel and the totals reflect usable
// rather than requested bytes.
std::atomic<int64_t> bench_heap::live{0};
std::atomic<int64_t> bench_heap::peak{0};

namespace {

void* counted(void* p) {
    if (!p) throw std::bad_alloc();
    // fetch_add returns the total before the addition, so the size is added again.
    int64_t now =
        bench_heap::live.fetch_add(int64_t(malloc_usable_size(p)), std::memory_order_relaxed) +
        int64_t(malloc_usable_size(p));
    int64_t peak = bench_heap::peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak: with now 300 and peak read as 200, another thread storing
    // 350 ends the loop.
    while (now > peak &&
           !bench_heap::peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void uncounted(void* p) noexcept {
    if (!p) return;
    // The size has to be read before free, while the block is still valid.
    bench_heap::live.fetch_sub(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

void* aligned(std::size_t size, std::align_val_t align) {
    void* p = nullptr;
    // posix_memalign rejects alignments below a pointer's size, so 4 becomes 8 on a 64-bit system.
    if (posix_memalign(&p, std::max(sizeof(void*), std::size_t(align)), size ? size : 1) != 0)
        throw std::bad_alloc();
    return counted(p);
}

}  // namespace

void* operator new(std::size_t size) {
    // malloc(0) may return null, which counted would report as bad_alloc.
    return counted(std::malloc(size ? size : 1));
}
void* operator new[](std::size_t size) {
    return counted(std::malloc(size ? size : 1));
}
void* operator new(std::size_t size, std::align_val_t a) {
    return aligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return aligned(size, a);
}
void operator delete(void* p) noexcept {
    uncounted(p);
}
void operator delete[](void* p) noexcept {
    uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    uncounted(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    uncounted(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    uncounted(p);
}
