/*
 * Builds the stop list of a repeated gradient by squeezing `count` copies of the input side by
 * side, each 1/count wide, after a product that overflows or exceeds the limit is refused.
 */
#include "quorel/visualize/gradient_repeat.hpp"

#include <fmt/format.h>

namespace quorel {

MessageResult<std::vector<GradientStop>> repeat_gradient_stops(std::span<const GradientStop> stops,
                                                               uint64_t count, bool mirror) {
    uint64_t total = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(stops.size()), count, &total) ||
        total > max_repeated_gradient_stops)
        return std::unexpected(
            SharedString(fmt::format("cannot repeat this gradient {} times", count)));
    std::vector<GradientStop> out;
    out.reserve(static_cast<std::size_t>(total));
    const double n = static_cast<double>(count);
    for (uint64_t i = 0; i < count; ++i) {
        const double base = static_cast<double>(i);
        if (mirror && i % 2 == 1) {
            // Odd copies run backwards so offsets still rise: with two copies, stops at 0, 0.25
            // and 1 become 0.5, 0.875 and 1 in the second.
            for (auto stop = stops.rbegin(); stop != stops.rend(); ++stop)
                out.push_back({stop->color, Ratio::from((base + 1 - stop->offset.get()) / n)});
        } else {
            for (const GradientStop& stop : stops)
                out.push_back({stop.color, Ratio::from((base + stop.offset.get()) / n)});
        }
    }
    return out;
}

}  // namespace quorel
