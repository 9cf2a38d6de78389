/*
 * Measures how much stack is left and runs a callback on a freshly mapped stack segment. Both rest
 * on a thread-local floor address, which is swapped for the segment's own while the callback runs
 * and put back afterwards. An exception from the callback is carried back and rethrown on the
 * caller's stack.
 */
#include "stack.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <cstdint>

#include "quorel/utils/internal_error.hpp"

namespace quorel::eval {
namespace {

// The lowest usable address of the current stack: the thread's own bounds,
// or the segment the evaluator switched to.
thread_local std::uintptr_t stack_floor = 0;
thread_local bool floor_known = false;

void learn_thread_stack() {
    // Set before the queries, so a failed lookup is not retried; the floor then stays 0 and
    // `remaining_stack` returns no value.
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

struct SegmentCall {
    void (*body)(void*);
    void* data;
    std::exception_ptr error;
    ucontext_t caller;
    std::uintptr_t floor;
};

// Hands the call record to `segment_entry`, which takes no parameters. The record lives in the
// frame of `run_on_new_segment`, which stays suspended meanwhile.
thread_local SegmentCall* active_call = nullptr;

void segment_entry() {
    SegmentCall* call = active_call;
    std::uintptr_t outer_floor = stack_floor;
    stack_floor = call->floor;
    try {
        call->body(call->data);
    } catch (...) {
        // Unwinding cannot cross from the segment into the caller's stack, so the exception is
        // kept here.
        call->error = std::current_exception();
    }
    stack_floor = outer_floor;
    // Returning ends the context and resumes `caller` through uc_link.
}

}  // namespace

std::optional<std::size_t> remaining_stack() {
    if (!floor_known) learn_thread_stack();
    if (stack_floor == 0) return std::nullopt;
    // The address of a local stands in for the stack pointer. The stack grows downwards: with a
    // floor of 1000 and a local at 5000, 4000 bytes remain.
    char here;
    auto sp = reinterpret_cast<std::uintptr_t>(&here);
    if (sp <= stack_floor) return 0;
    return sp - stack_floor;
}

void run_on_new_segment(void (*body)(void*), void* data) {
    void* memory = mmap(nullptr, kStackSegment, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) throw_internal_error("cannot allocate a stack segment");
    SegmentCall call{body, data, nullptr, {}, reinterpret_cast<std::uintptr_t>(memory)};
    ucontext_t segment;
    getcontext(&segment);
    segment.uc_stack.ss_sp = memory;
    segment.uc_stack.ss_size = kStackSegment;
    segment.uc_link = &call.caller;
    makecontext(&segment, &segment_entry, 0);
    // Saved so that nested segments each get their own record back.
    SegmentCall* outer = active_call;
    active_call = &call;
    swapcontext(&call.caller, &segment);
    active_call = outer;
    // Unmapping has to wait until `swapcontext` has returned to the caller's stack.
    munmap(memory, kStackSegment);
    if (call.error) std::rethrow_exception(call.error);
}

}  // namespace quorel::eval
