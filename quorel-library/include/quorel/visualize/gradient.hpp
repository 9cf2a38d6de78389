#pragma once
// Gradients: the three records behind a `Gradient` value, their relative
// placement, the stops as written and as processed, sampling, the printed
// forms, hashing and the scope of the type `gradient` (constructors and
// methods).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/angle.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/ratio.hpp"
#include "quorel/visualize/color.hpp"
#include "quorel/visualize/gradient_repeat.hpp"

namespace quorel {

class Hasher128;

// Which box 0% and 100% of a gradient or tiling refer to.
enum class RelativePlacement : uint8_t { Self_ = 0, Parent = 1 };

inline constexpr Axes<Ratio> kGradientDefaultCenter{Ratio::from(0.5), Ratio::from(0.5)};

struct LinearGradient {
    SharedVector<GradientStop> stops;
    Angle angle;  // clockwise; 0 runs left to right
    ColorSpace space = ColorSpace::Oklab;
    Smart<RelativePlacement> relative;
    bool anti_alias = true;
};

struct RadialGradient {
    SharedVector<GradientStop> stops;
    Axes<Ratio> center = kGradientDefaultCenter;  // of the end circle
    Ratio radius = Ratio::from(0.5);
    Axes<Ratio> focal_center = kGradientDefaultCenter;  // always resolved
    Ratio focal_radius;
    ColorSpace space = ColorSpace::Oklab;
    Smart<RelativePlacement> relative;
    bool anti_alias = true;
};

struct ConicGradient {
    SharedVector<GradientStop> stops;
    Angle angle;
    Axes<Ratio> center = kGradientDefaultCenter;
    ColorSpace space = ColorSpace::Oklab;
    Smart<RelativePlacement> relative;
    bool anti_alias = true;
};

enum class GradientKind : uint8_t { linear = 0, radial = 1, conic = 2 };

GradientKind gradient_kind(const Gradient& gradient);
const SharedVector<GradientStop>& gradient_stops(const Gradient& gradient);
ColorSpace gradient_space(const Gradient& gradient);
Smart<RelativePlacement> gradient_relative(const Gradient& gradient);
bool gradient_anti_alias(const Gradient& gradient);

// The gradient with its placement replaced. A record that other holders
// share is copied first; one held only by `gradient` changes in place.
Gradient gradient_with_relative(Gradient gradient, RelativePlacement placement);
// A new gradient of the same kind, geometry, space and placement.
Gradient gradient_with_stops(const Gradient& gradient, SharedVector<GradientStop> stops,
                             bool anti_alias);

// --- Stops -----------------------------------------------------------------

// A stop as the user wrote it, with the span of its argument.
struct ColorStopInput {
    Color color;
    std::optional<Ratio> offset;
    NodeSpan span = NodeSpan::detached();
};

// A colour, or an array of a colour and a ratio; the span is the caller's.
HintedMessageResult<ColorStopInput> cast_gradient_stop(Value value);

// Evenly spread offsets when none is written; otherwise checks them (all or
// none, monotonic, within [0, 1], first 0, last 1) and fails at the first
// offending stop. The caller has checked that there are at least two.
// Memoised on the written stops.
DiagResult<SharedVector<GradientStop>> process_stops(std::span<const ColorStopInput> stops);

// The colour at t (clamped to [0, 1]) of a processed stop list, mixed in
// `space`; before the first stop, the last stop at offset 0 as written.
Color sample_stops(std::span<const GradientStop> stops, ColorSpace space, double t);

// --- Sampling ----------------------------------------------------------------

// A position along a gradient: a ratio, or an angle read as a part of a turn.
struct SamplePosition {
    std::variant<Ratio, Angle> value;
};
HintedMessageResult<SamplePosition> cast_ratio_or_angle(Value value);

Color gradient_sample_at(const Gradient& gradient, SamplePosition position);
// The colours at i / (n - 1) for i < n, each twice.
std::vector<Color> sharp_colors(const Gradient& gradient, uint64_t steps);
// Each position sampled, as an array of colours.
Value samples_to_array(const Gradient& gradient, std::span<const SamplePosition> positions);
// The stops as the `stops` method gives them: (colour, ratio) pairs.
Value stop_entries_to_array(std::span<const GradientStop> stops);

// --- Casts, printed forms, hashing -------------------------------------------

// auto, "self" or "parent".
HintedMessageResult<Smart<RelativePlacement>> cast_relative_placement(Value value);
Value relative_placement_value(Smart<RelativePlacement> relative);

std::string repr_linear_gradient(const LinearGradient& gradient);
std::string repr_radial_gradient(const RadialGradient& gradient);
std::string repr_conic_gradient(const ConicGradient& gradient);
std::string repr_gradient(const Gradient& gradient);
// LinearGradient { stops: [..], angle: .., space: .., relative: .., anti_alias: .. }
std::string debug_gradient(const Gradient& gradient);
std::string_view relative_placement_debug_name(RelativePlacement placement);

// Kind, stops, geometry, space, placement, anti-aliasing.
void hash_gradient(const Gradient& gradient, Hasher128& hasher);

// --- The type ----------------------------------------------------------------

// The constructor that stands for a kind, as `kind()` gives it back.
const NativeFuncRecord& gradient_constructor_record(GradientKind kind);
// linear, radial, conic, then the methods.
Scope build_gradient_scope();

}  // namespace quorel
