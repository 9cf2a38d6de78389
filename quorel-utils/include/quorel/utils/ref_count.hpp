#pragma once

#include <atomic>
#include <cstdint>

namespace quorel {

namespace ref_count_detail {
// Ends the process: a count this large means a leak of handles, and going on
// would free live memory. Out of line, never inlined into the hot path.
[[noreturn]] void count_overflow() noexcept;
}  // namespace ref_count_detail

// The atomic reference count shared by Rc, SharedString and SharedVector.
// Increments are relaxed (a new handle can only come from an existing one);
// the last decrement synchronises with every earlier one before the free.
class RefCount {
  public:
    // Counts beyond this are treated as overflow (leaves room for racing increments).
    static constexpr uint64_t kMax = uint64_t(1) << 62;

    constexpr RefCount() noexcept = default;
    constexpr explicit RefCount(uint64_t initial) noexcept : count_(initial) {}
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;

    void increment() const noexcept {
        if (count_.fetch_add(1, std::memory_order_relaxed) >= kMax) [[unlikely]]
            ref_count_detail::count_overflow();
    }

    // True when this was the last reference: the caller then frees the object.
    bool decrement() const noexcept {
#if defined(__SANITIZE_THREAD__)
        // The sanitizer does not model fences; an acq_rel decrement is equivalent.
        return count_.fetch_sub(1, std::memory_order_acq_rel) == 1;
#else
        if (count_.fetch_sub(1, std::memory_order_release) == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            return true;
        }
        return false;
#endif
    }

    // Acquire, so that a writer that finds itself unique sees everything the
    // released handles did before letting go.
    bool is_unique() const noexcept {
        return count_.load(std::memory_order_acquire) == 1;
    }
    uint64_t load() const noexcept {
        return count_.load(std::memory_order_relaxed);
    }

  private:
    mutable std::atomic<uint64_t> count_{1};
};

}  // namespace quorel
