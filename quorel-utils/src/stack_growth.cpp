#include "quorel/utils/stack_growth.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/process_memory.hpp"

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

#if defined(__SANITIZE_THREAD__)
#define QUOREL_TSAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUOREL_TSAN_FIBERS 1
#endif
#endif

#ifdef QUOREL_TSAN_FIBERS
#include <sanitizer/tsan_interface.h>
#endif

namespace quorel {

std::size_t compile_stack_bytes() {
    static const std::size_t bytes = [] {
        const std::optional<std::size_t> bound = address_space_bound();
        if (!bound) return kCompileStackBytes;
        return std::clamp(*bound / 16, std::size_t{16} << 20, kCompileStackBytes);
    }();
    return bytes;
}

namespace {

#ifdef QUOREL_TSAN_FIBERS
// The thread checker keeps the whole call stack of every allocation, and a
// deep evaluation allocates at each level: a stack of tens of thousands of
// frames costs it gigabytes. Under it a thread's stack and each segment
// hold far fewer frames (it counts each segment's frames on their own), so
// the same depths take more, smaller segments.
constexpr std::size_t kSegmentBytes = 0x40000;  // 256 KiB
#else
constexpr std::size_t kSegmentBytes = kStackSegment;
#endif
static_assert(kSegmentBytes >= 4 * kStackRedZone);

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
#ifdef QUOREL_TSAN_FIBERS
        // From here, not from the top, where the thread's own data may lie.
        const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        if (here > stack_floor + kSegmentBytes) stack_floor = here - kSegmentBytes;
#endif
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
#ifdef QUOREL_TSAN_FIBERS
    // The thread checker keeps a shadow stack per context: each switch is
    // announced, or it reads the segment's frames as the caller's.
    void* caller_fiber = nullptr;
#endif
};

thread_local SegmentCall* active_call = nullptr;

// The segment's work, on the segment's stack; kept out of line, so that
// the checker's instrumentation stays with it.
[[gnu::noinline]] void segment_main(SegmentCall* call) {
    std::uintptr_t outer_floor = stack_floor;
    stack_floor = call->floor;
    try {
        call->body(call->data);
    } catch (...) {
        call->error = std::current_exception();
    }
    stack_floor = outer_floor;
}

#ifdef QUOREL_TSAN_FIBERS
// One checker context per nesting level of segments, made once and reused:
// segments come and go by the million in a deep evaluation, and each
// context the checker makes is kept in its books. Nested segments are
// strictly last in, first out, so the level is the index.
struct TsanFibers {
    std::vector<void*> by_level;
    std::size_t level = 0;
    ~TsanFibers() {
        for (void* fiber : by_level) __tsan_destroy_fiber(fiber);
    }
};
thread_local TsanFibers tsan_fibers;
#endif

// The context's entry. Left out of the thread checker's instrumentation: it
// switches the checker back to the caller before it returns, so its own
// exit must not be counted against the caller's stack.
#ifdef QUOREL_TSAN_FIBERS
__attribute__((no_sanitize("thread")))
#endif
void segment_entry() {
    SegmentCall* call = active_call;
#ifdef QUOREL_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(nullptr, &call->caller_bottom, &call->caller_size);
#endif
    segment_main(call);
#ifdef QUOREL_ASAN_FIBERS
    // This segment ends for good: nothing of it is kept.
    __sanitizer_start_switch_fiber(nullptr, call->caller_bottom, call->caller_size);
#endif
#ifdef QUOREL_TSAN_FIBERS
    __tsan_switch_to_fiber(call->caller_fiber, 0);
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
    void* memory = mmap(nullptr, kSegmentBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) throw_internal_error("cannot allocate a stack segment");
    // A frame that still overruns the segment faults on the guard page
    // instead of writing into whatever lies below.
    const std::size_t guard = page_size();
    if (mprotect(memory, guard, PROT_NONE) != 0) {
        munmap(memory, kSegmentBytes);
        throw_internal_error("cannot protect a stack segment");
    }
    auto* usable = static_cast<char*>(memory) + guard;
    const std::size_t usable_size = kSegmentBytes - guard;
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
#ifdef QUOREL_TSAN_FIBERS
    call.caller_fiber = __tsan_get_current_fiber();
    if (tsan_fibers.by_level.size() == tsan_fibers.level)
        tsan_fibers.by_level.push_back(__tsan_create_fiber(0));
    __tsan_switch_to_fiber(tsan_fibers.by_level[tsan_fibers.level++], 0);
#endif
    swapcontext(&call.caller, &segment);
#ifdef QUOREL_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
#ifdef QUOREL_TSAN_FIBERS
    --tsan_fibers.level;
#endif
    active_call = outer;
    munmap(memory, kSegmentBytes);
    if (call.error) std::rethrow_exception(call.error);
}

}  // namespace quorel
