#include "quorel/driver/pool_memory.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "quorel/utils/process_memory.hpp"
#include "quorel/utils/thread_checker.hpp"

namespace quorel {

namespace {

// One task for each thread of the pool. A heap belongs to the thread that
// allocates from it, so each task holds its thread until every task has
// one, or briefly at most (a thread busy elsewhere keeps its heap's top),
// lest a thread run two while another runs none. The first task done
// waiting closes the release: a compile that runs meanwhile (the next
// request) frees with the usual settings again.
void release_on_each_pool_thread(HeapTopRelease& release) {
    const int threads = tbb::this_task_arena::max_concurrency();
    if (threads < 2 || address_space_bound()) return;
    std::atomic<int> started{0};
    // Handed to the pool's threads and back unseen by the thread checker.
    const char start = 0;
    std::vector<char> done(static_cast<std::size_t>(threads));
    handed_over(&start);
    tbb::parallel_for(
        tbb::blocked_range<int>(0, threads, 1),
        [&](const tbb::blocked_range<int>& range) {
            taken_over(&start);
            release.release_own_top();
            started.fetch_add(1, std::memory_order_relaxed);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
            while (started.load(std::memory_order_relaxed) < threads &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            release.close();
            handed_over(&done[static_cast<std::size_t>(range.begin())]);
        },
        tbb::simple_partitioner{});
    for (const char& one : done) taken_over(&one);
}

}  // namespace

void release_pool_memory() {
    HeapTopRelease release;
    release.release_own_top();
    release_on_each_pool_thread(release);
}

}  // namespace quorel
