#include "quorel/utils/memo_storage.hpp"

#include <sys/mman.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <vector>

#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/process_memory.hpp"
#include "quorel/utils/spin_lock.hpp"

namespace quorel {
namespace {

// Address space only: pages are made writable as the pieces reach them.
constexpr std::size_t kReserved = std::size_t{16} << 30;
constexpr std::size_t kCommitStep = std::size_t{4} << 20;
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
    char* base = nullptr;  // none: every piece comes from the heap
    std::atomic<std::size_t> cut{0};
    std::mutex commit_lock;
    std::atomic<std::size_t> committed{0};
    FreeList lists[kClasses];
    std::mutex parts_lock;
    std::vector<ThreadPart*> parts;  // never freed: a thread's part outlives it

    Storage() {
        // Under a bound on the address space the reservation would count
        // against it.
        if (address_space_bound()) return;
        void* raw =
            mmap(nullptr, kReserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (raw != MAP_FAILED) base = static_cast<char*>(raw);
        made.store(this, std::memory_order_release);
    }

    bool holds(const void* piece) const noexcept {
        const char* p = static_cast<const char*>(piece);
        return base && p >= base && p < base + kReserved;
    }

    // A fresh chunk, or none when the reservation is used up.
    char* take_chunk() {
        const std::size_t at = cut.fetch_add(kChunk, std::memory_order_relaxed);
        if (at + kChunk > kReserved) return nullptr;
        if (at + kChunk > committed.load(std::memory_order_acquire)) {
            std::lock_guard guard(commit_lock);
            const std::size_t done = committed.load(std::memory_order_relaxed);
            if (at + kChunk > done) {
                const std::size_t upto =
                    (at + kChunk + kCommitStep - 1) / kCommitStep * kCommitStep;
                if (mprotect(base + done, upto - done, PROT_READ | PROT_WRITE) != 0) return nullptr;
                committed.store(upto, std::memory_order_release);
            }
        }
        return base + at;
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
    if (!s.base) return ::operator new(bytes);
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

bool release_memo_storage() noexcept {
    Storage* const found = made.load(std::memory_order_acquire);
    if (!found || !found->base || memo_storage_held() != 0) return false;
    Storage& s = *found;
    for (FreeList& list : s.lists) {
        memo_detail::WriteGuard guard(list.lock);
        list.head.store(nullptr, std::memory_order_relaxed);
    }
    // The pages read as zeros when next touched: the threads cut on from
    // where they were, and the free lists, kept in the pieces, start empty.
    std::lock_guard guard(s.commit_lock);
    madvise(s.base, s.committed.load(std::memory_order_relaxed), MADV_DONTNEED);
    return true;
}

}  // namespace quorel
