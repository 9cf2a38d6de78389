#pragma once
// The stops of a gradient repeated a number of times.
#include <cstdint>
#include <span>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/layout/ratio.hpp"
#include "quorel/visualize/color.hpp"

namespace quorel {

// A colour at an offset from 0 to 1 along the gradient.
struct GradientStop {
    Color color;
    Ratio offset;
};

// More stops than a gradient can usefully hold; larger results fail before
// anything is allocated.
inline constexpr uint64_t max_repeated_gradient_stops = uint64_t(1) << 20;

// Repetition i maps the offset t to (i + t) / n, or, when mirrored and i is
// odd, to (i + 1 - t) / n with the stops in reverse order. `count` is at
// least 1 (the caller rejects 0).
MessageResult<std::vector<GradientStop>> repeat_gradient_stops(std::span<const GradientStop> stops,
                                                               uint64_t count, bool mirror);

}  // namespace quorel
