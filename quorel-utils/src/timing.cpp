/*
 * Keeps two process-wide logs, each a vector behind its own mutex. One takes a timed region as two
 * events, a start from enter and an end from exit, tied together by the guard that carries the
 * name, span and thread. The other takes a stage as a single event with both its times. Reading
 * the first log copies it, while taking the second empties it. The recording functions do not test
 * the on/off flags.
 */
#include "quorel/utils/timing.hpp"

#include <chrono>
#include <mutex>
#include <utility>

#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/stage_clock.hpp"

namespace quorel {

namespace {

// A log of events under a lock.
template <class Event>
struct EventLog {
    std::mutex lock;
    std::vector<Event> events;
};

using Record = EventLog<TimedRegion>;

Record& record() {
    static NoDestructor<Record> r;
    return *r;
}

std::atomic<uint64_t> next_thread_number{1};
thread_local uint64_t this_thread_number = 0;

uint64_t thread_number() noexcept {
    // Zero marks a thread without a number; its first event draws one from the shared counter, and
    // later events reuse it without touching the counter.
    if (this_thread_number == 0)
        this_thread_number = next_thread_number.fetch_add(1, std::memory_order_relaxed);
    return this_thread_number;
}

uint64_t now() noexcept {
    // Wall-clock time, unlike the steady clock behind stage_clock_now, so times from the two logs
    // cannot be subtracted from each other.
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

void append(std::string_view name, std::optional<uint64_t> span, uint64_t timestamp,
            uint64_t thread, TimedEventKind kind) noexcept {
    Record& r = record();
    std::lock_guard guard(r.lock);
    try {
        r.events.push_back(TimedRegion{name, span, timestamp, thread, kind});
    } catch (...) {
        // Out of memory while profiling: drop the event rather than fail the stage.
    }
}

}  // namespace

void set_timing_enabled(bool on) noexcept {
    timing_detail::enabled.store(on, std::memory_order_relaxed);
}

TimedRegion::Guard TimedRegion::enter(std::string_view name, std::optional<uint64_t> span) {
    Guard guard;
    guard.name_ = name;
    guard.span_ = span;
    guard.thread_id_ = thread_number();
    // The clock is read before the lock, so waiting for it is not timed.
    uint64_t t = now();
    // An event that finds no memory is dropped and the guard still becomes active, so an end can
    // stand in the log without its start.
    append(name, span, t, guard.thread_id_, TimedEventKind::Start);
    guard.active_ = true;
    return guard;
}

void TimedRegion::exit(Guard& guard) noexcept {
    // Clearing the flag makes a second exit with the same guard do nothing.
    if (!guard.active_) return;
    guard.active_ = false;
    uint64_t t = now();
    append(guard.name_, guard.span_, t, guard.thread_id_, TimedEventKind::End);
}

std::vector<TimedRegion> timing_record() {
    Record& r = record();
    std::lock_guard guard(r.lock);
    // Returns a copy made under the lock; the log keeps its events, so a later call returns them
    // again.
    return r.events;
}

// The stage clock -------------------------------------------------------------

namespace {

std::atomic<bool> stage_clock{false};

EventLog<StageEvent>& stage_log() {
    static NoDestructor<EventLog<StageEvent>> log;
    return *log;
}

}  // namespace

bool stage_clock_on() noexcept {
    return stage_clock.load(std::memory_order_relaxed);
}

void set_stage_clock(bool on) noexcept {
    stage_clock.store(on, std::memory_order_relaxed);
}

uint64_t stage_clock_now() noexcept {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

uint32_t stage_clock_thread() noexcept {
    // Both logs draw on one numbering, so a thread has the same number in each, here cut to 32
    // bits.
    return uint32_t(thread_number());
}

void record_stage(std::string_view name, uint64_t start, uint64_t end) noexcept {
    const uint32_t thread = stage_clock_thread();
    EventLog<StageEvent>& log = stage_log();
    std::lock_guard guard(log.lock);
    try {
        log.events.push_back(StageEvent{name, start, end, thread});
    } catch (...) {
        // Out of memory while measuring: the event is dropped.
    }
}

std::vector<StageEvent> take_stage_events() {
    EventLog<StageEvent>& log = stage_log();
    std::lock_guard guard(log.lock);
    return std::exchange(log.events, {});
}

}  // namespace quorel
