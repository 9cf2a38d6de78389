#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quorel {

namespace timing_detail {
inline std::atomic<bool> enabled{false};
}

// The process-wide profiling switch; off at start. Scopes read it without a lock.
inline bool timing_enabled() noexcept {
    return timing_detail::enabled.load(std::memory_order_relaxed);
}
void set_timing_enabled(bool on) noexcept;

enum class TimedEventKind : uint8_t { Start = 0, End = 1 };

// One event of the in-memory timing record.
struct TimedRegion {
    std::string_view name;         // a static text
    std::optional<uint64_t> span;  // bits of the syntax span the stage works on
    uint64_t timestamp = 0;        // wall clock, nanoseconds since the epoch
    uint64_t thread_id = 0;        // 1 for the first thread that recorded, then 2, ...
    TimedEventKind event_kind = TimedEventKind::Start;

    class Guard;
    // Records a start event (whatever the switch says); the guard records the end.
    static Guard enter(std::string_view name, std::optional<uint64_t> span = std::nullopt);
    static void exit(Guard& guard) noexcept;
};

// Records the end event when released, on every way out of the stage.
class TimedRegion::Guard {
  public:
    Guard() noexcept = default;
    Guard(Guard&& other) noexcept
        : name_(other.name_),
          span_(other.span_),
          thread_id_(other.thread_id_),
          active_(std::exchange(other.active_, false)) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard() {
        if (active_) TimedRegion::exit(*this);
    }

  private:
    friend struct TimedRegion;
    std::string_view name_;
    std::optional<uint64_t> span_;
    uint64_t thread_id_ = 0;
    bool active_ = false;
};

// What each stage opens: with the switch off it costs one load and a branch.
//     TimingScope scope("layout (1)");
class TimingScope {
  public:
    explicit TimingScope(std::string_view name, std::optional<uint64_t> span = std::nullopt) {
        if (timing_enabled()) [[unlikely]]
            guard_.emplace(TimedRegion::enter(name, span));
    }
    TimingScope(const TimingScope&) = delete;
    TimingScope& operator=(const TimingScope&) = delete;

  private:
    std::optional<TimedRegion::Guard> guard_;
};

// A copy of the record so far (it is never emptied).
std::vector<TimedRegion> timing_record();

}  // namespace quorel
