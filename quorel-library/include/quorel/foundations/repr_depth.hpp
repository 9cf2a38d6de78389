#pragma once
// Printing a value walks into what it holds, and a document can nest values
// deeper than any printout is worth (or any stack allows), or share one value
// so often that printing every path never ends. Each printing step holds a
// `ReprDepth`; past the depth limit, or once one printout has taken its
// budget of steps, the nested part prints as "..". This keeps the work and
// the output of a printout bounded.
#include <cstddef>

namespace quorel {

inline constexpr std::size_t kMaxReprDepth = 64;
inline constexpr std::size_t kMaxReprSteps = 100000;
inline constexpr const char* kReprElided = "..";

class ReprDepth {
  public:
    ReprDepth() noexcept;
    ~ReprDepth();
    ReprDepth(const ReprDepth&) = delete;
    ReprDepth& operator=(const ReprDepth&) = delete;
    // Whether this step is past a limit and should print only "..".
    bool too_deep() const noexcept { return too_deep_; }

  private:
    bool too_deep_;
};

}  // namespace quorel
