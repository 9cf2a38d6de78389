#pragma once
#include <cstddef>
#include <new>
#include <type_traits>

namespace quorel {

// Memory for many middle-sized pieces that live about as long as each other
// and are freed on other threads than made them (the shaped texts one layout
// pass keeps for the next). They are cut in order from blocks mapped apart
// from the heaps, one block at a time shared by every thread under one lock,
// so that pieces made at about the same time share a block whichever thread
// made them, and a block goes back to the kernel once every piece cut from
// it is freed, whoever frees it. The heaps keep what they are given back
// where it was: pieces freed between live neighbours, in the heap of
// whichever thread made them, stayed resident until the next compilation.
// A block's room is not reused, so this suits pieces that go together, not
// ones that live on apart.
// Pieces smaller than 4 KiB or larger than half a block come from the heap
// as usual.
void* block_allocate(std::size_t bytes);
void block_free(void* piece, std::size_t bytes) noexcept;

// The blocks mapped now (for tests).
std::size_t mapped_block_count() noexcept;

// An allocator that takes from the blocks above when made with `blocks`, else
// from the heap, so that a container decides when it is made.
template <class T>
class BlockAllocator {
  public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    BlockAllocator() noexcept = default;
    explicit BlockAllocator(bool blocks) noexcept : blocks_(blocks) {}
    template <class U>
    BlockAllocator(const BlockAllocator<U>& other) noexcept : blocks_(other.from_blocks()) {}

    bool from_blocks() const noexcept { return blocks_; }

    T* allocate(std::size_t n) {
        std::size_t bytes;
        if (__builtin_mul_overflow(n, sizeof(T), &bytes)) throw std::bad_array_new_length();
        static_assert(alignof(T) <= 16, "block pieces are aligned to 16 bytes");
        return static_cast<T*>(blocks_ ? block_allocate(bytes) : ::operator new(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (blocks_)
            block_free(p, n * sizeof(T));
        else
            ::operator delete(p, n * sizeof(T));
    }

    friend bool operator==(const BlockAllocator& a, const BlockAllocator& b) noexcept {
        return a.blocks_ == b.blocks_;
    }

  private:
    bool blocks_ = false;
};

}  // namespace quorel
