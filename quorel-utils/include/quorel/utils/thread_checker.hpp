#pragma once
// Hand-overs between threads that the thread checker cannot see by itself.
//
// The thread pool is a system library built without the checker: the way it
// hands a task to a worker and tells the waiting thread that the task is done
// runs in code the checker does not watch. Without a word from us, what the
// waiting thread wrote before the tasks and what each task wrote for it look
// like races. The side that is done writing calls `handed_over` on an address
// that stands for the hand-over, and the side that starts reading calls
// `taken_over` on the same address; the checker then orders the two. In other
// builds both are empty.
//
// Use one address per edge (a slot per task), so that two tasks are not
// ordered with each other by accident. Where the reading side can read
// nothing of ours before the hand-over (a worker starting a task), a fixed
// address stands in; it orders a little more than needed, never less.

#if defined(__SANITIZE_THREAD__)
#define QUOREL_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUOREL_THREAD_CHECKER 1
#endif
#endif

#ifdef QUOREL_THREAD_CHECKER
#include <sanitizer/tsan_interface.h>
#endif

namespace quorel {

// After the last write that the other thread will read.
inline void handed_over([[maybe_unused]] const void* edge) noexcept {
#ifdef QUOREL_THREAD_CHECKER
    __tsan_release(const_cast<void*>(edge));
#endif
}

// Before the first read of what the other thread handed over.
inline void taken_over([[maybe_unused]] const void* edge) noexcept {
#ifdef QUOREL_THREAD_CHECKER
    __tsan_acquire(const_cast<void*>(edge));
#endif
}

}  // namespace quorel
