#pragma once
// A bounded pool of threads for blocking work (compilations). Each thread has
// a large reserved stack, committed by the system as it is touched, because
// the compiler recurses deeply.

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorel/utils/stack_growth.hpp"

namespace tarvel {

class BlockingPool {
  public:
    // At most `max_threads` (at least 1) threads, started as work arrives,
    // each reserving `stack_bytes` of stack.
    explicit BlockingPool(std::size_t max_threads,
                          std::size_t stack_bytes = quorel::compile_stack_bytes());
    // Finishes the queued work, then joins the threads.
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // Runs `work` on a pool thread and waits for it. A fault inside it (an
    // exception) or a task the pool could not start gives the failure text:
    // "task N panicked with message \"…\"", "task N panicked" or
    // "task N was cancelled". `after` (which must not throw) runs on the same
    // thread once the result is handed over, while the caller goes on.
    template <class T>
    std::expected<T, std::string> run(std::function<T()> work, std::function<void()> after = {}) {
        std::promise<std::expected<T, std::string>> promise;
        auto future = promise.get_future();
        std::uint64_t task = next_task_number();
        // Nothing of the caller's is touched once the value is set.
        bool queued = submit([&promise, &work, task, after = std::move(after)] {
            promise.set_value(guarded<T>(task, work));
            if (after) after();
        });
        if (!queued) return std::unexpected(cancelled_text(task));
        return future.get();
    }

    // Queues `job` without waiting; false when no thread could be started
    // (the job is dropped). `job` must not throw.
    bool submit(std::function<void()> job);

    // Runs `work` on the current thread as task `task`, turning a fault into
    // its failure text.
    template <class T>
    static std::expected<T, std::string> guarded(std::uint64_t task,
                                                 const std::function<T()>& work) {
        try {
            return work();
        } catch (const std::exception& fault) {
            return std::unexpected(panic_text(task, fault.what()));
        } catch (...) {
            return std::unexpected(panic_text(task, nullptr));
        }
    }

    static std::uint64_t next_task_number();
    static std::string panic_text(std::uint64_t task, const char* message);
    static std::string cancelled_text(std::uint64_t task);

    std::size_t max_threads() const { return max_threads_; }
    std::size_t started_threads() const;

  private:
    static void* thread_main(void* self);
    void work_loop();

    const std::size_t max_threads_;
    const std::size_t stack_bytes_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    // pthreads rather than std::thread: only they take a stack size.
    std::vector<pthread_t> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace tarvel
