#include "quorel/utils/stack_growth.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>

#include "quorel/utils/internal_error.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define QUOREL_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOREL_ASAN_FIBERS 1
#endif
#endif

#ifdef QUOREL_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

namespace quorel {
namespace {

// The lowest usable address of the current stack: the thread's own bounds,
// or the segment the evaluator switched to.
thread_local std::uintptr_t stack_floor = 0;
thread_local bool floor_known = false;

void learn_thread_stack() {
    floor_known = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* addr = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr) {
        std::size_t guard = 0;
        pthread_attr_getguardsize(&attr, &guard);
        stack_floor = reinterpret_cast<std::uintptr_t>(addr) + guard;
    }
    pthread_attr_destroy(&attr);
}

std::size_t page_size() {
    static const std::size_t size = [] {
        long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::size_t>(page) : std::size_t(4096);
    }();
    return size;
}

struct SegmentCall {
    void (*body)(void*);
    void* data;
    std::exception_ptr error;
    ucontext_t caller;
    std::uintptr_t floor;
#ifdef QUOREL_ASAN_FIBERS
    // The caller's stack, for the sanitizer's switch back.
    const void* caller_bottom = nullptr;
    std::size_t caller_size = 0;
#endif
};

thread_local SegmentCall* active_call = nullptr;

void segment_entry() {
    SegmentCall* call = active_call;
#ifdef QUOREL_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(nullptr, &call->caller_bottom, &call->caller_size);
#endif
    std::uintptr_t outer_floor = stack_floor;
    stack_floor = call->floor;
    try {
        call->body(call->data);
    } catch (...) {
        call->error = std::current_exception();
    }
    stack_floor = outer_floor;
#ifdef QUOREL_ASAN_FIBERS
    // This segment ends for good: nothing of it is kept.
    __sanitizer_start_switch_fiber(nullptr, call->caller_bottom, call->caller_size);
#endif
    // Returning ends the context and resumes `caller` through uc_link.
}

}  // namespace

std::optional<std::size_t> remaining_stack() {
    if (!floor_known) learn_thread_stack();
    if (stack_floor == 0) return std::nullopt;
    // The frame's address, not a local's: with the sanitizer's fake stacks
    // (use-after-return detection) locals live on the heap.
    auto sp = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (sp <= stack_floor) return 0;
    return sp - stack_floor;
}

void run_on_new_segment(void (*body)(void*), void* data) {
    void* memory = mmap(nullptr, kStackSegment, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) throw_internal_error("cannot allocate a stack segment");
    // A frame that still overruns the segment faults on the guard page
    // instead of writing into whatever lies below.
    const std::size_t guard = page_size();
    if (mprotect(memory, guard, PROT_NONE) != 0) {
        munmap(memory, kStackSegment);
        throw_internal_error("cannot protect a stack segment");
    }
    auto* usable = static_cast<char*>(memory) + guard;
    const std::size_t usable_size = kStackSegment - guard;
    SegmentCall call{body, data, nullptr, {}, reinterpret_cast<std::uintptr_t>(usable)};
    ucontext_t segment;
    getcontext(&segment);
    segment.uc_stack.ss_sp = usable;
    segment.uc_stack.ss_size = usable_size;
    segment.uc_link = &call.caller;
    makecontext(&segment, &segment_entry, 0);
    SegmentCall* outer = active_call;
    active_call = &call;
#ifdef QUOREL_ASAN_FIBERS
    void* fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, usable, usable_size);
#endif
    swapcontext(&call.caller, &segment);
#ifdef QUOREL_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
    active_call = outer;
    munmap(memory, kStackSegment);
    if (call.error) std::rethrow_exception(call.error);
}

}  // namespace quorel
