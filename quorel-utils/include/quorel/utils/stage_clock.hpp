#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorel {

// A coarse wall-clock log of named stages, for benchmarks that ask where a
// long step's time goes on which thread (the export's stages, its pool
// jobs). Off at start; a scope then costs a call and a branch. Unlike the
// timing record (timing.hpp, whose thread numbers it shares) it is meant
// for a few hundred scopes per run and is taken, and emptied, by the
// benchmark after each run.
bool stage_clock_on() noexcept;
void set_stage_clock(bool on) noexcept;

struct StageEvent {
    std::string_view name;  // a static text
    uint64_t start = 0;     // steady clock, nanoseconds
    uint64_t end = 0;
    uint32_t thread = 0;  // 1 for the first thread that recorded, then 2, ...
};

uint64_t stage_clock_now() noexcept;
uint32_t stage_clock_thread() noexcept;
void record_stage(std::string_view name, uint64_t start, uint64_t end) noexcept;
// The events recorded since the last call, in the order they ended.
std::vector<StageEvent> take_stage_events();

class StageScope {
  public:
    explicit StageScope(std::string_view name) noexcept {
        if (stage_clock_on()) [[unlikely]] {
            name_ = name;
            start_ = stage_clock_now();
        }
    }
    ~StageScope() {
        if (start_) [[unlikely]]
            record_stage(name_, start_, stage_clock_now());
    }
    StageScope(const StageScope&) = delete;
    StageScope& operator=(const StageScope&) = delete;

  private:
    std::string_view name_;
    uint64_t start_ = 0;
};

}  // namespace quorel
