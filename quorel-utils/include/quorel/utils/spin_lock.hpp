#pragma once

// The lock of the memo tables and question logs, which pool threads take
// many times a pass, each time for a few hundred instructions.

#include <atomic>
#include <cstdint>

namespace quorel::memo_detail {

// Gives the processor to another thread (out of line: the header needs no
// thread library).
void yield_processor() noexcept;

// A reader/writer lock in one word, for critical sections of a few hundred
// instructions: a waiter spins with a pause and then yields, never sleeping
// in the kernel. A waiting writer holds new readers off, so a stream of
// lookups cannot starve an insert.
class SpinSharedLock {
  public:
    void lock() noexcept {
        for (unsigned spins = 0;; ++spins) {
            uint32_t w = word_.load(std::memory_order_relaxed);
            if ((w & ~kWriterWaiting) == 0) {
                if (word_.compare_exchange_weak(w, kWriter, std::memory_order_acquire,
                                                std::memory_order_relaxed))
                    return;
                continue;
            }
            if ((w & kWriterWaiting) == 0)
                word_.fetch_or(kWriterWaiting, std::memory_order_relaxed);
            back_off(spins);
        }
    }
    // Keeps the mark of another writer that waits meanwhile.
    void unlock() noexcept { word_.fetch_and(~kWriter, std::memory_order_release); }

    void lock_shared() noexcept {
        for (unsigned spins = 0;; ++spins) {
            uint32_t w = word_.load(std::memory_order_relaxed);
            if ((w & (kWriter | kWriterWaiting)) == 0 &&
                word_.compare_exchange_weak(w, w + 1, std::memory_order_acquire,
                                            std::memory_order_relaxed))
                return;
            back_off(spins);
        }
    }
    void unlock_shared() noexcept { word_.fetch_sub(1, std::memory_order_release); }

  private:
    static constexpr uint32_t kWriter = uint32_t{1} << 31;
    static constexpr uint32_t kWriterWaiting = uint32_t{1} << 30;  // the rest counts readers

    static void back_off(unsigned spins) noexcept {
        if (spins < 1024) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
        } else {
            yield_processor();  // the holder may have lost its processor
        }
    }

    std::atomic<uint32_t> word_{0};
};

// Holds a SpinSharedLock shared for a scope.
class SharedGuard {
  public:
    explicit SharedGuard(SpinSharedLock& lock) noexcept : lock_(lock) { lock_.lock_shared(); }
    ~SharedGuard() { lock_.unlock_shared(); }
    SharedGuard(const SharedGuard&) = delete;
    SharedGuard& operator=(const SharedGuard&) = delete;

  private:
    SpinSharedLock& lock_;
};

// Holds a SpinSharedLock exclusively for a scope.
class WriteGuard {
  public:
    explicit WriteGuard(SpinSharedLock& lock) noexcept : lock_(lock) { lock_.lock(); }
    ~WriteGuard() { lock_.unlock(); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

  private:
    SpinSharedLock& lock_;
};

}  // namespace quorel::memo_detail
