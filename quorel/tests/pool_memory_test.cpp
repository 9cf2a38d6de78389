#include "quorel/driver/pool_memory.hpp"

#include <gtest/gtest.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "quorel/utils/process_memory.hpp"
#include "quorel/utils/thread_checker.hpp"

namespace {

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The pool's threads each fill their own heap and free all of it, as a
// request's page runs leave them: the memory lies at the heaps' tops, which
// glibc's trim alone keeps. Between requests at least the threads that were
// reached hand it back. (A sanitizer's allocator keeps memory by its own
// rules: there only the hand-over to the pool's threads is checked.)
TEST(PoolMemory, TheFreeTopsOfThePoolThreadsHeapsGoBack) {
    const bool kept = quorel::keep_freed_memory_for_reuse();
#ifndef QUOREL_SANITIZER_ALLOCATOR
    ASSERT_TRUE(kept);
#endif
    const int threads = tbb::this_task_arena::max_concurrency();
    if (threads < 2) GTEST_SKIP() << "no pool";
    constexpr std::size_t kBlocks = 8 * 1024;  // 8 MiB of 1 KiB blocks a thread
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> started{0}, filled{0};
    const char start = 0;
    std::vector<char> done(static_cast<std::size_t>(threads));
    quorel::handed_over(&start);
    tbb::parallel_for(
        tbb::blocked_range<int>(0, threads, 1),
        [&](const tbb::blocked_range<int>& range) {
            quorel::taken_over(&start);
            // One task a thread, as far as the threads come within a second.
            started.fetch_add(1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (started.load() < threads && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            if (std::this_thread::get_id() != caller) {
                std::vector<void*> blocks(kBlocks);
                for (void*& block : blocks) {
                    block = std::malloc(1024);
                    std::memset(block, 1, 1024);
                }
                for (void* block : blocks) std::free(block);
                filled.fetch_add(1);
            }
            quorel::handed_over(&done[std::size_t(range.begin())]);
        },
        tbb::simple_partitioner{});
    for (const char& one : done) quorel::taken_over(&one);
    ASSERT_GE(filled.load(), 1);
    const long before = resident_kib();
    quorel::release_pool_memory();
#ifndef QUOREL_SANITIZER_ALLOCATOR
    EXPECT_LE(resident_kib(), before - 4 * 1024) << filled.load() << " threads filled";
#else
    (void)kept, (void)before;
#endif
}

}  // namespace
