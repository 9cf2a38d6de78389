#pragma once
// Whatever a document can nest (markup, code, calls, values held in values)
// is walked by recursion in places. Before each nested step such code makes
// sure that enough stack is left; when it is not, the step continues on a
// freshly mapped segment whose lowest page is a guard.
#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace quorel {

inline constexpr std::size_t kStackRedZone = 0x10000;   // 64 KiB
inline constexpr std::size_t kStackSegment = 0x200000;  // 2 MiB
// What a thread that compiles reserves for its stack: the compile threads and
// the pool workers that lay out or export pages alike, so that content nests
// as deeply on each.
inline constexpr std::size_t kCompileStackBytes = std::size_t{256} << 20;
// The reservation for a thread that compiles in this process: the figure
// above, or under a bounded address space (RLIMIT_AS) a sixteenth of the
// bound, between 16 MiB and that figure. The reservation counts against the
// bound from the start, and what nests without limit goes on to new segments
// whatever the stack's size; what stays on the thread's stack (layout, an
// export) is bounded by the nesting limits to a few MiB.
std::size_t compile_stack_bytes();

// The bytes of stack left below the current frame; none when unknown.
std::optional<std::size_t> remaining_stack();

// Runs `body(data)` on a newly allocated segment and returns when it ends.
// An exception thrown inside is rethrown on the caller's stack.
void run_on_new_segment(void (*body)(void*), void* data);

// Calls `f` directly when at least the red zone is left, else on a new segment.
template <class F>
auto with_stack(F&& f) -> decltype(f()) {
    auto left = remaining_stack();
    if (left && *left >= kStackRedZone) return f();
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
        run_on_new_segment([](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); }, &f);
    } else {
        struct Frame {
            std::remove_reference_t<F>* f;
            std::optional<R> result;
        } frame{&f, std::nullopt};
        run_on_new_segment(
            [](void* p) {
                auto* fr = static_cast<Frame*>(p);
                fr->result.emplace((*fr->f)());
            },
            &frame);
        return std::move(*frame.result);
    }
}

}  // namespace quorel
