/*
 * Tests the pool with real threads: exceptions thrown in a job come back as error texts, jobs
 * overlap up to the pool's size, and its threads have room for deep stacks. run() hands back a
 * result or a text, while submit() only queues, so that test waits on a latch.
 */
#include "tarvel/blocking_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <latch>
#include <stdexcept>
#include <thread>

namespace {

TEST(BlockingPool, FaultsBecomeTaskTexts) {
    tarvel::BlockingPool pool(1);
    auto panic = pool.run<int>([]() -> int { throw std::runtime_error("cannot \"convert\"\n"); });
    ASSERT_FALSE(panic);
    EXPECT_TRUE(panic.error().starts_with("task ")) << panic.error();
    EXPECT_TRUE(panic.error().ends_with(" panicked with message \"cannot \\\"convert\\\"\\n\""))
        << panic.error();

    // An exception that is not a std::exception has no message to quote, so the text ends after
    // "panicked".
    auto silent = pool.run<int>([]() -> int { throw 42; });
    ASSERT_FALSE(silent);
    EXPECT_TRUE(silent.error().ends_with(" panicked")) << silent.error();

    // The pool, and the program, go on after a fault.
    auto fine = pool.run<int>([] { return 7; });
    ASSERT_TRUE(fine);
    EXPECT_EQ(*fine, 7);
    EXPECT_EQ(tarvel::BlockingPool::panic_text(12, nullptr), "task 12 panicked");
    EXPECT_EQ(tarvel::BlockingPool::cancelled_text(3), "task 3 was cancelled");
}

TEST(BlockingPool, RunsSeveralAtOnceButNoMoreThanItsSize) {
    constexpr int jobs = 8;
    tarvel::BlockingPool pool(2);
    // Each job waits for a partner: the jobs finish only if two run at once.
    std::barrier pair(2);
    std::atomic<int> running{0}, most{0};
    std::latch finished(jobs);
    for (int i = 0; i < jobs; ++i) {
        ASSERT_TRUE(pool.submit([&] {
            int now = running.fetch_add(1) + 1;
            int seen = most.load();
            // Raises the maximum without a lock; a failed exchange reloads `seen`, and the loop
            // ends once another job has recorded as much.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            pair.arrive_and_wait();
            running.fetch_sub(1);
            finished.count_down();
        }));
    }
    finished.wait();
    EXPECT_EQ(most.load(), 2);
    EXPECT_EQ(pool.started_threads(), 2u);
}

TEST(BlockingPool, ThreadsHaveTheLargeStack) {
    tarvel::BlockingPool pool(1);
    // 64 MiB on the stack would overflow an ordinary 8 MiB thread stack.
    auto touched = pool.run<int>([] {
        constexpr std::size_t size = std::size_t{64} << 20;
        volatile char* block = static_cast<volatile char*>(__builtin_alloca(size));
        // One write in each 4096 bytes touches the whole block page by page; the first and last
        // writes sum to 2.
        for (std::size_t i = 0; i < size; i += 4096) block[i] = 1;
        return static_cast<int>(block[0] + block[size - 4096]);
    });
    ASSERT_TRUE(touched);
    EXPECT_EQ(*touched, 2);
}

}  // namespace
