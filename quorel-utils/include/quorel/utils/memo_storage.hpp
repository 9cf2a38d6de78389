#pragma once
#include <cstddef>
#include <new>

namespace quorel {

// Storage for what the memo caches keep of each run: the run itself and the
// calls and mutations it recorded. In a process that compiles once (see
// set_memo_single_compilation) these pieces are cut from a mapping of their
// own instead of the heaps. Written during every memoised call, between the
// call's scratch and its result, they left the heaps' pages half full of
// records once the compile was done; here the results lie together in the
// heaps, and once every run is dropped the records' pages go back whole.
// Pieces freed are kept by size for the next ones of the same size; larger
// pieces, and every piece in a process that compiles again, come from the
// heap as usual.
void* memo_storage_allocate(std::size_t bytes);
void memo_storage_free(void* piece, std::size_t bytes) noexcept;

// Hands every page of the storage back to the kernel when no piece cut from
// it is held, and says whether it did. No memoised call may run meanwhile.
bool release_memo_storage() noexcept;

// Hands back the pages that free pieces cover whole, and says how many
// bytes: the pieces on them are cut no more, the other free pieces stay for
// the next ones of their size. For the step between a one-shot compile's
// passes, whose eviction frees the records of the runs the pass before
// made and this one never took. No memoised call may run meanwhile.
std::size_t release_memo_storage_free_pages();

// The bytes of the pieces cut from the storage and not freed (for tests and
// statistics).
std::size_t memo_storage_held() noexcept;

template <class T>
class MemoStorageAllocator {
  public:
    using value_type = T;

    MemoStorageAllocator() noexcept = default;
    template <class U>
    MemoStorageAllocator(const MemoStorageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        std::size_t bytes;
        if (__builtin_mul_overflow(n, sizeof(T), &bytes)) throw std::bad_array_new_length();
        static_assert(alignof(T) <= 16, "memo storage pieces are aligned to 16 bytes");
        return static_cast<T*>(memo_storage_allocate(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept { memo_storage_free(p, n * sizeof(T)); }

    friend bool operator==(const MemoStorageAllocator&, const MemoStorageAllocator&) noexcept {
        return true;
    }
};

}  // namespace quorel
