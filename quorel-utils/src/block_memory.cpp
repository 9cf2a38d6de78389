#include "quorel/utils/block_memory.hpp"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "quorel/utils/no_destructor.hpp"

namespace quorel {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 18;
// Larger pieces come from the heap: a block holds at least eight.
constexpr std::size_t kLargestPiece = kBlockSize / 2;
constexpr std::size_t kAlignment = 16;
constexpr std::size_t kSmallestPiece = std::size_t{4} << 10;

bool from_heap(std::size_t size) noexcept {
    return size < kSmallestPiece || size > kLargestPiece;
}

// At the start of every block, aligned to its size, so that a piece finds its
// block from its address.
struct alignas(64) Block {
    // One for each piece not yet freed, and one while pieces are cut from it.
    std::atomic<std::size_t> holds{1};
};
static_assert(sizeof(Block) <= 64);

std::atomic<std::size_t> mapped_blocks{0};

Block* map_block() {
    // Twice the size, then the ends cut off, for a block aligned to its size.
    void* raw =
        mmap(nullptr, 2 * kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kBlockSize - 1) & ~(kBlockSize - 1);
    if (aligned > start) munmap(raw, aligned - start);
    if (const std::uintptr_t end = aligned + kBlockSize; end < start + 2 * kBlockSize)
        munmap(reinterpret_cast<void*>(end), start + 2 * kBlockSize - end);
    mapped_blocks.fetch_add(1, std::memory_order_relaxed);
    return ::new (reinterpret_cast<void*>(aligned)) Block();
}

void let_go(Block* block) noexcept {
    if (block->holds.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    block->~Block();
    munmap(block, kBlockSize);
    mapped_blocks.fetch_sub(1, std::memory_order_relaxed);
}

// The block pieces are cut from now, for every thread: the pieces made at
// about the same time share blocks, and so go at about the same time. Few
// enough pieces are made for one lock to serve them all.
struct Cutting {
    std::mutex lock;
    Block* block = nullptr;  // held by one of its `holds`
    std::size_t used = 0;
};

Cutting& cutting() {
    static NoDestructor<Cutting> c;  // pieces may be freed after main returns
    return c.get();
}

std::size_t rounded(std::size_t bytes) noexcept {
    return (bytes + kAlignment - 1) & ~(kAlignment - 1);
}

}  // namespace

void* block_allocate(std::size_t bytes) {
    const std::size_t size = rounded(bytes == 0 ? 1 : bytes);
    if (from_heap(size)) return ::operator new(bytes);
    Cutting& c = cutting();
    std::lock_guard guard(c.lock);
    if (!c.block || c.used + size > kBlockSize) {
        Block* fresh = map_block();
        if (c.block) let_go(c.block);
        c.block = fresh;
        c.used = sizeof(Block);
    }
    c.block->holds.fetch_add(1, std::memory_order_relaxed);
    void* piece = reinterpret_cast<char*>(c.block) + c.used;
    c.used += size;
    return piece;
}

void block_free(void* piece, std::size_t bytes) noexcept {
    if (!piece) return;
    if (from_heap(rounded(bytes == 0 ? 1 : bytes))) {
        ::operator delete(piece, bytes);
        return;
    }
    let_go(reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(piece) & ~(kBlockSize - 1)));
}

std::size_t mapped_block_count() noexcept {
    return mapped_blocks.load(std::memory_order_relaxed);
}

}  // namespace quorel
