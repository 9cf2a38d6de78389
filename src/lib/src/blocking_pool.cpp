/*
 * Runs queued jobs on threads that are started on demand up to a limit, and words the replies for
 * tasks that panicked or were cancelled. A submitted job enters the queue under the mutex, and a
 * woken thread takes the oldest one and runs it with the mutex released. The same mutex guards the
 * idle count and the stop flag.
 */
#include "tarvel/blocking_pool.hpp"

#include <atomic>
#include <cstdio>

namespace tarvel {

// With a limit of zero, `submit` would queue jobs that no thread ever runs.
BlockingPool::BlockingPool(std::size_t max_threads, std::size_t stack_bytes)
    : max_threads_(max_threads == 0 ? 1 : max_threads), stack_bytes_(stack_bytes) {}

// Blocks until the jobs still queued have run, as the threads leave only once the queue is empty.
BlockingPool::~BlockingPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (pthread_t thread : threads_) pthread_join(thread, nullptr);
}

// With two idle threads and one queued job no thread is added; with two queued, both are spoken
// for and a third starts. If that start fails, the job waits for an existing thread.
bool BlockingPool::submit(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    // Start a thread when the idle ones are all spoken for by queued jobs.
    if (queue_.size() >= idle_ && threads_.size() < max_threads_) {
        pthread_attr_t attributes;
        pthread_t thread;
        bool started = pthread_attr_init(&attributes) == 0;
        if (started) {
            // Reserved address space only: pages are committed when touched.
            pthread_attr_setstacksize(&attributes, stack_bytes_);
            // The new thread first blocks on the mutex held here, so it finds the job already
            // queued.
            started = pthread_create(&thread, &attributes, &BlockingPool::thread_main, this) == 0;
            pthread_attr_destroy(&attributes);
        }
        if (started) {
            threads_.push_back(thread);
        } else if (threads_.empty()) {
            return false;  // nobody would ever run the job
        }
    }
    queue_.push_back(std::move(job));
    lock.unlock();
    wake_.notify_one();
    return true;
}

void* BlockingPool::thread_main(void* self) {
    static_cast<BlockingPool*>(self)->work_loop();
    return nullptr;
}

void BlockingPool::work_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) return;  // stopping, and the queue is drained
        auto job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        // A job must catch its own exceptions: one that leaves the thread function terminates the
        // program.
        job();
        // Done before locking again, so a captured object's destructor may itself call `submit`.
        job = nullptr;  // release what the job captured before sleeping again
        lock.lock();
    }
}

std::size_t BlockingPool::started_threads() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

// Numbers start at 1 and are shared by all pools; relaxed order is enough because only uniqueness
// matters.
std::uint64_t BlockingPool::next_task_number() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace {

void append_escaped(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buffer[12];
                    std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
                    out += buffer;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

}  // namespace

// A null message leaves just "task 7 panicked".
std::string BlockingPool::panic_text(std::uint64_t task, const char* message) {
    std::string text = "task " + std::to_string(task) + " panicked";
    if (message != nullptr) {
        text += " with message ";
        append_escaped(text, message);
    }
    return text;
}

// `CompileService::run_async` replies with this when `submit` refuses its job.
std::string BlockingPool::cancelled_text(std::uint64_t task) {
    return "task " + std::to_string(task) + " was cancelled";
}

}  // namespace tarvel
