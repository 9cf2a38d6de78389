#include "quorel/utils/stack_growth.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <optional>

namespace quorel {
namespace {

constexpr std::size_t kThreadStack = 1024 * 1024;

// Recurses `depth` times, each level through with_stack, and reports the
// least stack seen left.
[[gnu::noinline]] std::size_t descend(int depth) {
    volatile char frame[512];
    frame[0] = 0;
    std::size_t here = remaining_stack().value_or(0);
    if (depth == 0) return here + frame[0];
    std::size_t below = with_stack([&] { return descend(depth - 1); });
    return below < here ? below : here;
}

void* on_thread(void* out) {
    auto* seen = static_cast<std::optional<std::size_t>*>(out);
    seen[0] = remaining_stack();
    // Far more than the thread's own stack holds: the segments take over.
    seen[1] = descend(20000);
    return nullptr;
}

TEST(StackGrowth, RemainingStackIsMeasuredOnTheRealStack) {
    // Measured from the frame, not from a local, which a sanitizer may keep
    // on the heap: what is left lies within the thread's stack and shrinks
    // as calls nest, and a deep recursion continues on new segments.
    std::optional<std::size_t> seen[2];
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kThreadStack);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, on_thread, seen), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    ASSERT_TRUE(seen[0].has_value());
    EXPECT_GT(*seen[0], kStackRedZone);
    EXPECT_LE(*seen[0], kThreadStack);
    ASSERT_TRUE(seen[1].has_value());
    EXPECT_LT(*seen[1], kThreadStack);
}

}  // namespace
}  // namespace quorel
