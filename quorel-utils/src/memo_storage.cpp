#include "quorel/utils/memo_storage.hpp"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/spin_lock.hpp"

namespace quorel {
namespace {

// Mapped a region at a time, aligned to its size; pages are made resident
// as the pieces reach them.
constexpr std::size_t kRegion = std::size_t{16} << 20;
constexpr std::size_t kMostRegions = 1024;
// What a thread cuts its pieces from, so that threads rarely meet.
constexpr std::size_t kChunk = std::size_t{1} << 18;
constexpr std::size_t kLargest = std::size_t{64} << 10;
constexpr std::size_t kAlignment = 16;
// Sizes to 1 KiB by 16 bytes, then four to each doubling up to kLargest.
constexpr std::size_t kFineSizes = 1024 / kAlignment;
constexpr std::size_t kClasses = kFineSizes + 4 * 6;

// The size class of a piece and the size it is cut at.
std::size_t class_of(std::size_t bytes, std::size_t& size) noexcept {
    if (bytes == 0) bytes = 1;
    if (bytes <= 1024) {
        const std::size_t c = (bytes + kAlignment - 1) / kAlignment - 1;
        size = (c + 1) * kAlignment;
        return c;
    }
    const std::size_t b = bytes - 1;
    const unsigned octave = static_cast<unsigned>(std::bit_width(b)) - 1;  // 10 for 1025..2048
    const std::size_t step = std::size_t{1} << (octave - 2);
    const std::size_t steps = b / step;  // 4 to 7
    size = (steps + 1) * step;
    return kFineSizes + (octave - 10) * 4 + (steps - 4);
}

// The size class `c` cuts at (as class_of gives it).
std::size_t size_of_class(std::size_t c) noexcept {
    if (c < kFineSizes) return (c + 1) * kAlignment;
    const std::size_t octave = 10 + (c - kFineSizes) / 4, steps = 4 + (c - kFineSizes) % 4;
    return (steps + 1) << (octave - 2);
}

struct alignas(64) FreeList {
    memo_detail::SpinSharedLock lock;
    // Each free piece starts with the next one's address. Read without the
    // lock only to skip an empty list.
    std::atomic<void*> head{nullptr};
};

// What one thread cuts from, and the bytes it has cut less those it has
// freed (which may go below zero: pieces are freed on other threads).
struct ThreadPart {
    char* next = nullptr;
    char* end = nullptr;
    std::atomic<std::int64_t> held{0};
};

struct Storage;
// Made at the first piece a one-shot process cuts: a process that compiles
// again reserves nothing.
std::atomic<Storage*> made{nullptr};

struct Storage {
    // Under a bound on the address space the regions would count against it.
    // (Read here, not through address_space_bound, whose first answer a
    // process's children would inherit.)
    bool usable = false;
    std::atomic<std::size_t> region_count{0};
    std::atomic<std::uintptr_t> regions[kMostRegions] = {};
    std::mutex cut_lock;
    char* cut_next = nullptr;  // in the newest region, under `cut_lock`
    char* cut_end = nullptr;
    FreeList lists[kClasses];
    std::mutex parts_lock;
    std::vector<ThreadPart*> parts;  // never freed: a thread's part outlives it

    Storage() {
        rlimit limit{};
        usable = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY;
        made.store(this, std::memory_order_release);
    }

    bool holds(const void* piece) const noexcept {
        const std::uintptr_t region = reinterpret_cast<std::uintptr_t>(piece) & ~(kRegion - 1);
        const std::size_t count = region_count.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < count; ++i)
            if (regions[i].load(std::memory_order_relaxed) == region) return true;
        return false;
    }

    // A fresh chunk, or none when no region can be mapped.
    char* take_chunk() {
        std::lock_guard guard(cut_lock);
        if (cut_next == cut_end) {
            const std::size_t count = region_count.load(std::memory_order_relaxed);
            if (count == kMostRegions) return nullptr;
            // Twice the size, then the ends cut off, for a region aligned to its size.
            void* raw = mmap(nullptr, 2 * kRegion, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (raw == MAP_FAILED) return nullptr;
            const auto start = reinterpret_cast<std::uintptr_t>(raw);
            const std::uintptr_t aligned = (start + kRegion - 1) & ~(kRegion - 1);
            if (aligned > start) munmap(raw, aligned - start);
            if (const std::uintptr_t end = aligned + kRegion; end < start + 2 * kRegion)
                munmap(reinterpret_cast<void*>(end), start + 2 * kRegion - end);
            regions[count].store(aligned, std::memory_order_relaxed);
            region_count.store(count + 1, std::memory_order_release);
            cut_next = reinterpret_cast<char*>(aligned);
            cut_end = cut_next + kRegion;
        }
        char* chunk = cut_next;
        cut_next += kChunk;
        return chunk;
    }

    ThreadPart& part() {
        thread_local ThreadPart* mine = nullptr;
        if (!mine) {
            mine = new ThreadPart();
            std::lock_guard guard(parts_lock);
            parts.push_back(mine);
        }
        return *mine;
    }
};

Storage& storage() {
    static NoDestructor<Storage> s;  // pieces may be freed after main returns
    return s.get();
}

void add_held(ThreadPart& part, std::int64_t bytes) noexcept {
    // Only the owner writes its count.
    part.held.store(part.held.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
}

}  // namespace

void* memo_storage_allocate(std::size_t bytes) {
    if (bytes > kLargest || !memo_single_compilation()) return ::operator new(bytes);
    Storage& s = storage();
    if (!s.usable) return ::operator new(bytes);
    std::size_t size;
    FreeList& list = s.lists[class_of(bytes, size)];
    void* piece = nullptr;
    if (list.head.load(std::memory_order_relaxed)) {
        memo_detail::WriteGuard guard(list.lock);
        piece = list.head.load(std::memory_order_relaxed);
        if (piece) list.head.store(*static_cast<void**>(piece), std::memory_order_relaxed);
    }
    ThreadPart& part = s.part();
    if (!piece) {
        if (static_cast<std::size_t>(part.end - part.next) < size) {
            char* chunk = s.take_chunk();
            if (!chunk) return ::operator new(bytes);
            part.next = chunk;
            part.end = chunk + kChunk;
        }
        piece = part.next;
        part.next += size;
    }
    add_held(part, static_cast<std::int64_t>(size));
    return piece;
}

void memo_storage_free(void* piece, std::size_t bytes) noexcept {
    if (!piece) return;
    Storage* const found = made.load(std::memory_order_acquire);
    if (!found || !found->holds(piece)) {
        ::operator delete(piece);
        return;
    }
    Storage& s = *found;
    std::size_t size;
    FreeList& list = s.lists[class_of(bytes, size)];
    {
        memo_detail::WriteGuard guard(list.lock);
        *static_cast<void**>(piece) = list.head.load(std::memory_order_relaxed);
        list.head.store(piece, std::memory_order_relaxed);
    }
    add_held(s.part(), -static_cast<std::int64_t>(size));
}

std::size_t memo_storage_held() noexcept {
    Storage* const found = made.load(std::memory_order_acquire);
    if (!found) return 0;
    Storage& s = *found;
    std::lock_guard guard(s.parts_lock);
    std::int64_t total = 0;
    for (const ThreadPart* part : s.parts) total += part->held.load(std::memory_order_relaxed);
    return static_cast<std::size_t>(total);
}

std::size_t release_memo_storage_free_pages() {
    Storage* const found = made.load(std::memory_order_acquire);
    if (!found) return 0;
    Storage& s = *found;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (page == 0 || page > 0xFFFF || kRegion % page != 0) return 0;
    const std::size_t count = s.region_count.load(std::memory_order_acquire);
    const std::size_t per_region = kRegion / page;
    // The free bytes on each page of every region: pieces do not overlap,
    // so a page they cover whole holds nothing else.
    std::vector<uint16_t> free_bytes(count * per_region, 0);
    std::size_t sizes[kClasses];  // the size each class cuts at
    for (std::size_t c = 0; c < kClasses; ++c) sizes[c] = size_of_class(c);
    // Calls `each(page index, bytes of the piece on it)` for the pages the
    // piece of `size` bytes at `piece` lies on (all in one region).
    auto for_pages = [&](const void* piece, std::size_t size, auto&& each) {
        const auto start = reinterpret_cast<std::uintptr_t>(piece);
        const std::uintptr_t region = start & ~(kRegion - 1);
        std::size_t r = 0;
        while (r < count && s.regions[r].load(std::memory_order_relaxed) != region) ++r;
        if (r == count) return;
        for (std::uintptr_t at = start, end = start + size; at < end;) {
            const std::uintptr_t next = std::min(end, (at & ~(page - 1)) + page);
            if (each(r * per_region + (at - region) / page, next - at)) return;
            at = next;
        }
    };
    // Every list is held from the count to the last piece taken off, so that
    // no piece is cut or given back between the two walks (the lists are
    // taken in order; a cut or a free holds one at a time).
    struct HeldLists {
        FreeList* lists;
        explicit HeldLists(FreeList* held) noexcept : lists(held) {
            for (std::size_t c = 0; c < kClasses; ++c) lists[c].lock.lock();
        }
        ~HeldLists() {
            for (std::size_t c = kClasses; c-- > 0;) lists[c].lock.unlock();
        }
        HeldLists(const HeldLists&) = delete;
        HeldLists& operator=(const HeldLists&) = delete;
    };
    std::optional<HeldLists> held(std::in_place, s.lists);
    for (std::size_t c = 0; c < kClasses; ++c) {
        for (void* piece = s.lists[c].head.load(std::memory_order_relaxed); piece;
             piece = *static_cast<void**>(piece))
            for_pages(piece, sizes[c], [&](std::size_t p, std::uintptr_t bytes) {
                free_bytes[p] = static_cast<uint16_t>(free_bytes[p] + bytes);
                return false;
            });
    }
    // The pieces on a page handed back are cut no more: the page reads as
    // zeros when next touched, their links with it.
    for (std::size_t c = 0; c < kClasses; ++c) {
        void* kept = nullptr;
        void** tail = &kept;
        for (void* piece = s.lists[c].head.load(std::memory_order_relaxed); piece;) {
            void* const next = *static_cast<void**>(piece);
            bool gone = false;
            for_pages(piece, sizes[c],
                      [&](std::size_t p, std::uintptr_t) { return gone = free_bytes[p] == page; });
            if (!gone) {
                *tail = piece;
                tail = static_cast<void**>(piece);
            }
            piece = next;
        }
        *tail = nullptr;
        s.lists[c].head.store(kept, std::memory_order_relaxed);
    }
    // The pages whole of free pieces are off every list now: none is cut
    // from while they are handed back.
    held.reset();
    std::size_t released = 0;
    for (std::size_t p = 0; p < free_bytes.size();) {
        if (free_bytes[p] != page) {
            ++p;
            continue;
        }
        std::size_t last = p + 1;
        while (last < free_bytes.size() && last % per_region != 0 && free_bytes[last] == page)
            ++last;
        const std::uintptr_t region = s.regions[p / per_region].load(std::memory_order_relaxed);
        madvise(reinterpret_cast<void*>(region + (p % per_region) * page), (last - p) * page,
                MADV_DONTNEED);
        released += (last - p) * page;
        p = last;
    }
    return released;
}

bool release_memo_storage() noexcept {
    Storage* const found = made.load(std::memory_order_acquire);
    if (!found || memo_storage_held() != 0) return false;
    Storage& s = *found;
    for (FreeList& list : s.lists) {
        memo_detail::WriteGuard guard(list.lock);
        list.head.store(nullptr, std::memory_order_relaxed);
    }
    // The pages read as zeros when next touched: the threads cut on from
    // where they were, and the free lists, kept in the pieces, start empty.
    const std::size_t count = s.region_count.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < count; ++i)
        madvise(reinterpret_cast<void*>(s.regions[i].load(std::memory_order_relaxed)), kRegion,
                MADV_DONTNEED);
    return true;
}

}  // namespace quorel
