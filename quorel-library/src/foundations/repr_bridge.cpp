// The reprs that the colour, geometry and duration code define, over the
// parts of the value layer's payloads. Kept in a unit of its own because the
// value layer's payload types and these carry the same names.
#include <array>
#include <cstdint>
#include <string>

#include "quorel/foundations/duration.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/visualize/color_repr.hpp"

namespace quorel {

std::string repr_color_from_parts(uint32_t space, const std::array<float, 4>& components) {
    Color color{static_cast<ColorKind>(space), components};
    return repr_color(color);
}

std::string repr_length_from_parts(double abs_raw, double em) {
    return repr_length(Length{AbsoluteLength::raw(abs_raw), EmLength::from(em)});
}

std::string repr_relative_from_parts(double ratio, double abs_raw, double em) {
    return repr_relative(
        Relative{Ratio::from(ratio), Length{AbsoluteLength::raw(abs_raw), EmLength::from(em)}});
}

std::string repr_duration_from_parts(int64_t seconds, int64_t nanoseconds) {
    const bool fits =
        nanoseconds > -Duration::kNanosPerSecond && nanoseconds < Duration::kNanosPerSecond;
    auto duration =
        fits ? Duration::from_parts(seconds, static_cast<int32_t>(nanoseconds)) : std::nullopt;
    // A payload no duration can have: say so rather than print a wrong one.
    return duration ? duration_repr(*duration) : std::string("duration(..)");
}

}  // namespace quorel
