#include "quorel/utils/process_memory.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quorel/utils/stack_growth.hpp"

#ifndef QUOREL_SANITIZER_ALLOCATOR
namespace {

// A tree's worth of small blocks, dropped at once, stays with the process:
// glibc alone would hand all but 128 KiB of it back to the kernel.
TEST(ProcessMemory, AFreedTreeStaysForTheNextCompilation) {
    ASSERT_TRUE(quorel::keep_freed_memory_for_reuse());
    constexpr size_t kBlocks = 24 * 1024;  // 24 MiB of 1 KiB blocks
    std::vector<void*> blocks(kBlocks);
    for (void*& block : blocks) {
        block = std::malloc(1024);
        static_cast<char*>(block)[0] = 1;
    }
    for (void* block : blocks) std::free(block);
    EXPECT_GE(mallinfo2().fordblks, size_t{20} << 20);
}

// Small blocks that another thread made, freed here, are not left on the
// fast lists of that thread's heap.
TEST(ProcessMemory, FreedSmallBlocksWaitOnNoFastList) {
    ASSERT_TRUE(quorel::keep_freed_memory_for_reuse());
    constexpr size_t kBlocks = 20000;
    std::vector<void*> blocks(kBlocks);
    std::thread maker([&] {
        for (void*& block : blocks) {
            block = std::malloc(48);
            static_cast<char*>(block)[0] = 1;
        }
    });
    maker.join();
    // Blocks freed before the setting may still sit on fast lists.
    const size_t before = mallinfo2().fsmblks;
    for (void* block : blocks) std::free(block);
    EXPECT_LE(mallinfo2().fsmblks, before);
}

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A thread that stays, as a pool's threads do, and runs what it is handed.
class StayingThread {
  public:
    StayingThread() : thread_([this] { serve(); }) {}
    ~StayingThread() {
        run({});
        thread_.join();
    }
    // Runs `job` there and waits for it; an empty job ends the thread.
    void run(std::function<void()> job) {
        std::unique_lock lock(mutex_);
        job_ = std::move(job);
        pending_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !pending_; });
    }

  private:
    void serve() {
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return pending_; });
            std::function<void()> job = std::move(job_);
            if (job) job();
            pending_ = false;
            changed_.notify_all();
            if (!job) return;
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool pending_ = false;
    std::thread thread_;
};

// What a request's thread freed into its own heap goes back to the kernel
// once the request is over, though the settings above keep it otherwise:
// the free pages between blocks still in use, and the free top of the heap,
// which the thread hands back when asked.
TEST(ProcessMemory, FreedMemoryOfAPoolThreadsHeapIsReleasedAfterARequest) {
    ASSERT_TRUE(quorel::keep_freed_memory_for_reuse());
    StayingThread worker;
    auto release = [&] {
        quorel::HeapTopRelease open;
        worker.run([&] { open.release_own_top(); });
    };
    constexpr size_t kBlocks = 32 * 1024;  // 32 MiB of 1 KiB blocks
    std::vector<void*> blocks(kBlocks);
    auto fill = [&] {
        for (void*& block : blocks) {
            block = std::malloc(1024);
            std::memset(block, 1, 1024);
        }
    };
    auto drop = [&] {
        for (void* block : blocks) std::free(block);
    };
    long kept = 0;
    worker.run([&] {
        fill();
        drop();
        kept = resident_kib();
    });
    release();
    EXPECT_LE(resident_kib(), kept - 16 * 1024) << "at the top";
    void* last = nullptr;
    worker.run([&] {
        fill();
        last = std::malloc(1024);
        std::memset(last, 1, 1024);
        drop();
        kept = resident_kib();
    });
    release();
    EXPECT_LE(resident_kib(), kept - 16 * 1024) << "below a block in use";
    worker.run([&] { std::free(last); });
}

// The mapping of /proc/self/maps that holds `address`: its bounds and
// whether it is writable.
struct HeapMapping {
    uintptr_t start = 0, end = 0;
    bool writable = false;
};
HeapMapping mapping_of(const void* address) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        uintptr_t start = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) == 3 && start <= at &&
            at < end)
            return HeapMapping{start, end, perms[1] == 'w'};
    }
    return {};
}

// A thread's heap is writable whole (the 64 MiB it reserves) once it holds
// anything, so that it never grows a page at a time: a thread that fills
// 40 MiB of it finds all of it writable. Checked in a fresh run of this
// test alone: here a new thread may be handed the heap of an earlier test's
// thread, made before the setting. (The bound is read directly, not through
// address_space_bound, whose first answer later tests' children inherit.)
TEST(ProcessMemory, AThreadHeapIsWritableWholeOnceItHoldsAnything) {
    constexpr const char* kFresh = "QUOREL_TEST_FRESH_HEAPS";
    if (!std::getenv(kFresh)) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv(kFresh, "1", 1);
            execl("/proc/self/exe", "/proc/self/exe",
                  "--gtest_filter=ProcessMemory.AThreadHeapIsWritableWholeOnceItHoldsAnything",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        return;
    }
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &own), 0);
    if (own.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "threads share heaps under a bound";
    ASSERT_TRUE(quorel::keep_freed_memory_for_reuse());
    ASSERT_TRUE(quorel::make_thread_heaps_whole());
    HeapMapping heap;
    std::thread thread([&] {
        constexpr size_t kBlocks = 40 * 1024;  // 40 MiB of 1 KiB blocks
        std::vector<void*> blocks(kBlocks);
        for (void*& block : blocks) {
            block = std::malloc(1024);
            static_cast<char*>(block)[0] = 1;
        }
        heap = mapping_of(blocks.back());
        for (void* block : blocks) std::free(block);
    });
    thread.join();
    ASSERT_TRUE(heap.writable);
    EXPECT_GE(heap.end - heap.start, std::size_t{60} << 20);
}

long address_space_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    statm >> size;
    return size * (sysconf(_SC_PAGESIZE) / 1024);
}

// Under a bounded address space, threads that allocate share two heaps
// rather than reserving 64 MiB of it each (in a child, which may bound its
// own address space).
TEST(ProcessMemory, ThreadsShareHeapsUnderABoundedAddressSpace) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{rlim_t{8} << 30, rlim_t{8} << 30};
        if (setrlimit(RLIMIT_AS, &limit) != 0 || !quorel::keep_freed_memory_for_reuse()) _exit(2);
        const long before = address_space_kib();
        constexpr int kThreads = 8;
        std::vector<std::thread> threads;
        std::vector<void*> blocks(kThreads);
        std::atomic<int> ready{0};
        std::atomic<bool> done{false};
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                blocks[i] = std::malloc(1000);
                ready.fetch_add(1);
                while (!done.load()) std::this_thread::yield();
            });
        while (ready.load() < kThreads) std::this_thread::yield();
        // Their stacks (8 MiB each) and at most one more heap.
        const long grown = address_space_kib() - before;
        done.store(true);
        for (std::thread& thread : threads) thread.join();
        _exit(grown < 256 * 1024 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A compile thread's stack reservation counts against a bounded address
// space from the start: there it is a sixteenth of the bound, within limits
// (each case in a child, which reads the bound once).
TEST(ProcessMemory, CompileStacksShrinkUnderABoundedAddressSpace) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const struct {
        rlim_t bound;  // 0: none
        std::size_t stack;
    } cases[] = {{0, 256 * kMiB},
                 {rlim_t{1} << 30, 64 * kMiB},
                 {rlim_t{8} << 30, 256 * kMiB},
                 {rlim_t{128} << 20, 16 * kMiB}};
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &own), 0);
    for (const auto& c : cases) {
        if (c.bound == 0 && own.rlim_cur != RLIM_INFINITY) continue;  // run under a bound
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit limit{c.bound, c.bound};
            if (c.bound != 0 && setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
            const std::optional<std::size_t> bound = quorel::address_space_bound();
            const bool bound_read = c.bound == 0 ? !bound : bound == std::size_t(c.bound);
            _exit(bound_read && quorel::compile_stack_bytes() == c.stack ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "bound " << c.bound;
    }
}

}  // namespace
#endif  // a sanitizer's allocator keeps memory by its own rules
