/*
 * Collects finished stages from all threads in one process-wide log under a mutex. A caller hands
 * record_stage both ends of a stage at once, and the event is stored with the calling thread's
 * number; take_stage_events empties the log. The on/off flag is only stored here, and recording
 * does not test it.
 */
#include "quorel/utils/stage_clock.hpp"

#include <chrono>
#include <mutex>
#include <utility>

#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

struct StageLog {
    std::mutex lock;
    std::vector<StageEvent> events;
};

StageLog& stage_log() {
    static NoDestructor<StageLog> log;
    return *log;
}

std::atomic<uint32_t> next_thread{1};
thread_local uint32_t this_thread = 0;

}  // namespace

void set_stage_clock(bool on) noexcept {
    stage_clock_detail::on.store(on, std::memory_order_relaxed);
}

uint64_t stage_clock_now() noexcept {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

uint32_t stage_clock_thread() noexcept {
    // Zero means not yet numbered, so the counter starts at 1. Relaxed order is enough, as the
    // numbers need only be distinct.
    if (this_thread == 0) this_thread = next_thread.fetch_add(1, std::memory_order_relaxed);
    return this_thread;
}

void record_stage(std::string_view name, uint64_t start, uint64_t end) noexcept {
    const uint32_t thread = stage_clock_thread();
    StageLog& log = stage_log();
    std::lock_guard guard(log.lock);
    try {
        log.events.push_back(StageEvent{name, start, end, thread});
    } catch (...) {
        // Out of memory while measuring: the event is dropped.
    }
}

std::vector<StageEvent> take_stage_events() {
    StageLog& log = stage_log();
    std::lock_guard guard(log.lock);
    // The swap happens under the lock, so each event is handed out once.
    return std::exchange(log.events, {});
}

}  // namespace quorel
