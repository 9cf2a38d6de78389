/*
 * Implements gradients as values: a handle holding one of three record kinds, linear, radial or
 * conic, with the stops, colour space, placement and anti-alias flag common to them. Raw stops go
 * through cast_gradient_stop and then process_stops, which gives them offsets running from 0 to 1
 * or reports an error at the stop concerned. Sampling turns a ratio or angle into a position along
 * that list and mixes the two neighbouring stops in the gradient's colour space. The printing,
 * debugging and hashing functions branch on the kind and share helpers for the common fields. The
 * order of the record's alternatives ties these together, because it is used both as the kind and
 * as the index for std::get.
 */
#include "quorel/visualize/gradient.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr_number.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/visualize/color.hpp"
#include "quorel/visualize/color_methods.hpp"
#include "quorel/visualize/color_repr.hpp"

namespace quorel {

// --- The handle ------------------------------------------------------------

Gradient::Gradient(Rc<LinearGradient> linear) : record(std::move(linear)) {}
Gradient::Gradient(Rc<RadialGradient> radial) : record(std::move(radial)) {}
Gradient::Gradient(Rc<ConicGradient> conic) : record(std::move(conic)) {}
// A copied handle shares its record with the source. Code that changes a record must first obtain
// its own, as gradient_with_relative does through make_mut.
Gradient::Gradient(const Gradient& other) = default;
Gradient::Gradient(Gradient&& other) noexcept = default;
Gradient& Gradient::operator=(const Gradient& other) = default;
Gradient& Gradient::operator=(Gradient&& other) noexcept = default;
Gradient::~Gradient() = default;

namespace {

// One full turn in radians.
constexpr double kTau = 2 * std::numbers::pi;

// Calls `f` with the record, whatever its kind.
template <class F>
decltype(auto) visit_record(const Gradient& gradient, F&& f) {
    return std::visit([&](const auto& rc) -> decltype(auto) { return f(*rc); }, gradient.record);
}

// Guards the divisions below that can be 0/0, such as spacing a single stop, where i and n - 1 are
// both 0.
double nan_to_zero(double x) {
    return std::isnan(x) ? 0.0 : x;
}

}  // namespace

// The variant index is cast straight to the enum, so GradientKind has to list linear, radial and
// conic in the order of the record's alternatives.
GradientKind gradient_kind(const Gradient& gradient) {
    return static_cast<GradientKind>(gradient.record.index());
}

// The explicit return type on the lambda keeps this a reference into the record; without it the
// vector object would be copied and the reference returned would dangle. The result is valid only
// while the record is alive.
const SharedVector<GradientStop>& gradient_stops(const Gradient& gradient) {
    return visit_record(gradient,
                        [](const auto& r) -> const SharedVector<GradientStop>& { return r.stops; });
}

ColorSpace gradient_space(const Gradient& gradient) {
    return visit_record(gradient, [](const auto& r) { return r.space; });
}

Smart<RelativePlacement> gradient_relative(const Gradient& gradient) {
    return visit_record(gradient, [](const auto& r) { return r.relative; });
}

bool gradient_anti_alias(const Gradient& gradient) {
    return visit_record(gradient, [](const auto& r) { return r.anti_alias; });
}

// Takes the handle by value and writes through make_mut, so other handles to the same record keep
// their placement.
Gradient gradient_with_relative(Gradient gradient, RelativePlacement placement) {
    std::visit([&](auto& rc) { rc.make_mut().relative = Smart<RelativePlacement>::of(placement); },
               gradient.record);
    return gradient;
}

// Copies the record and replaces two fields, so angle, centre, radii, space and placement carry
// over for whichever kind it is. The stops are stored as given, without the checks of
// process_stops.
Gradient gradient_with_stops(const Gradient& gradient, SharedVector<GradientStop> stops,
                             bool anti_alias) {
    // Only one alternative is visited, so moving `stops` inside the lambda happens once.
    return std::visit(
        [&](const auto& rc) {
            using R = typename std::decay_t<decltype(rc)>::element_type;
            R copy = *rc;
            copy.stops = std::move(stops);
            copy.anti_alias = anti_alias;
            return Gradient(Rc<R>::make(std::move(copy)));
        },
        gradient.record);
}

// --- Stops -----------------------------------------------------------------

HintedMessageResult<ColorStopInput> cast_gradient_stop(Value value) {
    if (const auto* color = value.get_if<Color>()) return ColorStopInput{*color, std::nullopt};
    if (const auto* array = value.get_if<Array>()) {
        const auto& items = array->items();
        if (items.size() != 2)
            return std::unexpected(hinted_message_from_text(
                SharedString("a color stop must contain exactly two entries")));
        const auto* color = items[0].get_if<Color>();
        if (!color)
            return std::unexpected(
                describe_cast_error(AcceptedInput::of_type(NativeTypeId::color), items[0]));
        const auto* offset = items[1].get_if<Ratio>();
        if (!offset)
            return std::unexpected(
                describe_cast_error(AcceptedInput::of_type(NativeTypeId::ratio), items[1]));
        return ColorStopInput{*color, *offset};
    }
    return std::unexpected(
        describe_cast_error(accepted_types({NativeTypeId::color, NativeTypeId::array}), value));
}

namespace {

// The message comes first in the list and the hint after it. An empty hint is left out, so no
// blank hint is shown.
std::unexpected<DiagnosticList> stop_error(NodeSpan span, std::string_view message,
                                           std::string_view hint = {}) {
    HintedMessage text;
    text.push_back(SharedString(message));
    if (!hint.empty()) text.push_back(SharedString(hint));
    return hinted_error_at_span(span, std::move(text));
}

// Either spaces the stops evenly or checks the offsets given; a mixture is an error. The checks
// run in a fixed order: missing offset or wrong order, then range, then the two ends. A single
// stop passes only without an offset, since one offset cannot be both 0 and 1.
DiagResult<SharedVector<GradientStop>> process_stops_uncached(
    std::span<const ColorStopInput> stops) {
    const std::size_t n = stops.size();
    auto out = SharedVector<GradientStop>::with_capacity(n);
    // False for an empty list, which therefore takes the even branch and returns empty. That keeps
    // the front() and back() calls further down from seeing an empty span.
    const bool any_offset = std::any_of(
        stops.begin(), stops.end(), [](const ColorStopInput& s) { return s.offset.has_value(); });
    if (!any_offset) {
        for (std::size_t i = 0; i < n; ++i) {
            // Three stops land on 0, 0.5 and 1. For a single stop the division is 0/0, and
            // nan_to_zero places it at 0.
            double t = nan_to_zero(static_cast<double>(i) / static_cast<double>(n - 1));
            out.push_back(GradientStop{stops[i].color, Ratio::from(t)});
        }
        return out;
    }

    // Starting from minus infinity keeps a negative first offset from being reported as out of
    // order; the range check below handles it.
    double previous = -std::numeric_limits<double>::infinity();
    for (const ColorStopInput& stop : stops) {
        if (!stop.offset)
            return stop_error(stop.span, "either all stops must have an offset or none of them",
                              "try adding an offset to all stops");
        const double offset = stop.offset->get();
        // Equal offsets are allowed, which is how a hard colour change is written: 0%, 50%, 50%,
        // 100% passes, while 0%, 60%, 40% fails at the third stop.
        if (offset < previous) return stop_error(stop.span, "offsets must be in monotonic order");
        previous = offset;
    }
    // A separate pass, so ordering errors win over range errors. With 0%, 120%, 50% the third stop
    // is reported for its order, not the second for its range.
    for (const ColorStopInput& stop : stops) {
        const double offset = stop.offset->get();
        if (offset < 0.0 || offset > 1.0)
            return stop_error(stop.span, "offset must be between 0 and 1");
    }
    if (stops.front().offset->get() != 0.0)
        return stop_error(stops.front().span, "first stop must have an offset of 0",
                          "try setting this stop to `0%`");
    if (stops.back().offset->get() != 1.0)
        return stop_error(stops.back().span, "last stop must have an offset of 100%",
                          "try setting this stop to `100%`");
    for (const ColorStopInput& stop : stops) out.push_back(GradientStop{stop.color, *stop.offset});
    return out;
}

}  // namespace

// Caches by a 128-bit hash of the input instead of the input itself, so whatever affects the
// result has to go into the key. Failures are part of the cached result type too.
DiagResult<SharedVector<GradientStop>> process_stops(std::span<const ColorStopInput> stops) {
    using Result = DiagResult<SharedVector<GradientStop>>;
    static NoDestructor<MemoCache<Result>> cache;
    Hasher128 h;
    h.write_usize(stops.size());
    for (const ColorStopInput& stop : stops) {
        hash_color(stop.color, h);
        // Written apart from the value because a missing offset is hashed as 0.0 and would
        // otherwise look the same as an explicit 0%.
        h.write_bool(stop.offset.has_value());
        h.write_f64(stop.offset ? stop.offset->get() : 0.0);
        // Error results carry the span of a stop. Without it in the key, the same bad stops
        // written elsewhere would report the first location.
        h.write_u64(stop.span.bits);
    }
    return cache->call(h.finish128(), [&] { return process_stops_uncached(stops); });
}

// Finds the pair of stops around t and mixes them by distance. Expects offsets in ascending order,
// since the search is binary. Positions outside 0 to 1 take the colour at the nearer end.
Color sample_stops(std::span<const GradientStop> stops, ColorSpace space, double t) {
    if (stops.empty()) return Color::luma(0.0f, 1.0f);
    // Has to come before the clamp, which passes NaN through unchanged.
    if (std::isnan(t)) t = 0.0;
    t = std::clamp(t, 0.0, 1.0);
    // The first stop whose offset is at least t.
    auto found =
        std::lower_bound(stops.begin(), stops.end(), t,
                         [](const GradientStop& s, double x) { return s.offset.get() < x; });
    // For j > 0 the search guarantees that stop j - 1 lies strictly below t, and stop j, if
    // present, at or above it.
    std::size_t j = static_cast<std::size_t>(found - stops.begin());
    // Reached when t is no greater than the first offset. If several stops sit at 0, the loop
    // moves on to the last of them, so 0%, 0%, 100% starts with the second colour.
    if (j == 0) {
        while (j + 1 < stops.size() && stops[j + 1].offset.get() == 0.0) ++j;
        return stops[j].color;
    }
    // A processed list ends at 1, so this only guards a hand-made one.
    if (j >= stops.size()) return stops.back().color;
    const GradientStop& a = stops[j - 1];
    const GradientStop& b = stops[j];
    // The divisor cannot be zero, because a's offset is below t and b's is at least t. With stops
    // at 0.2 and 0.6 and t = 0.3, s is 0.1 / 0.4 = 0.25, so a weighs 0.75 and b 0.25. At a
    // repeated offset the first of the equal stops is b and s is 1, so its colour holds there; the
    // later one takes over just above.
    const double s = (t - a.offset.get()) / (b.offset.get() - a.offset.get());
    const WeightedColor pair[] = {{a.color, static_cast<float>(1.0 - s)},
                                  {b.color, static_cast<float>(s)}};
    auto mixed = color_mix(pair, space);
    // Two weights summing to one never fail; keep the nearer colour if they did.
    if (!mixed) return s < 0.5 ? a.color : b.color;
    return *mixed;
}

// --- Sampling ----------------------------------------------------------------

HintedMessageResult<SamplePosition> cast_ratio_or_angle(Value value) {
    if (const auto* ratio = value.get_if<Ratio>()) return SamplePosition{*ratio};
    if (const auto* angle = value.get_if<Angle>()) return SamplePosition{*angle};
    return std::unexpected(
        describe_cast_error(accepted_types({NativeTypeId::ratio, NativeTypeId::angle}), value));
}

Color gradient_sample_at(const Gradient& gradient, SamplePosition position) {
    double t = 0.0;
    if (const auto* angle = std::get_if<Angle>(&position.value)) {
        double a = std::fmod(angle->to_rad(), kTau);
        // std::fmod keeps the sign of its first argument, so negative angles need a turn added:
        // -90deg becomes 270deg and samples at 0.75.
        if (a < 0) a += kTau;
        t = nan_to_zero(a / kTau);
    } else {
        t = std::get<Ratio>(position.value).get();
    }
    return sample_stops(gradient_stops(gradient), gradient_space(gradient), t);
}

// Samples `steps` evenly spaced positions including both ends and stores each colour twice in a
// row, so entries 2i and 2i + 1 belong to step i. Three steps sample 0, 0.5 and 1 and give six
// entries.
std::vector<Color> sharp_colors(const Gradient& gradient, uint64_t steps) {
    std::vector<Color> colors;
    colors.reserve(static_cast<std::size_t>(steps) * 2);
    for (uint64_t i = 0; i < steps; ++i) {
        // With a single step this is 0/0, which becomes position 0. With zero steps the loop body
        // never runs and the result is empty.
        double t = nan_to_zero(static_cast<double>(i) / static_cast<double>(steps - 1));
        Color color = gradient_sample_at(gradient, SamplePosition{Ratio::from(t)});
        colors.push_back(color);
        colors.push_back(color);
    }
    return colors;
}

Value samples_to_array(const Gradient& gradient, std::span<const SamplePosition> positions) {
    auto items = SharedVector<Value>::with_capacity(positions.size());
    for (const SamplePosition& position : positions)
        items.push_back(Value(gradient_sample_at(gradient, position)));
    return Value(Array::from_items(std::move(items)));
}

// Builds the colour and offset pairs in the order that cast_gradient_stop reads.
Value stop_entries_to_array(std::span<const GradientStop> stops) {
    auto items = SharedVector<Value>::with_capacity(stops.size());
    for (const GradientStop& stop : stops)
        items.push_back(Value(array_from_pair(Value(stop.color), Value(stop.offset))));
    return Value(Array::from_items(std::move(items)));
}

// --- Casts -------------------------------------------------------------------

namespace {

constexpr std::string_view kSelfDocs = "Relative to itself (its own bounding box).";
constexpr std::string_view kParentDocs = "Relative to its parent (the parent's bounding box).";

// Describes what cast_relative_placement accepts, for use in its error, so the two have to be
// changed together.
AcceptedInput relative_placement_input() {
    AcceptedInput input = AcceptedInput::empty_union();
    input = union_of_accepted_inputs(std::move(input), AcceptedInput::of_string("self", kSelfDocs));
    input =
        union_of_accepted_inputs(std::move(input), AcceptedInput::of_string("parent", kParentDocs));
    return union_of_accepted_inputs(std::move(input), AcceptedInput::of_type(NativeTypeId::auto_));
}

}  // namespace

// An unknown string is not rejected on the spot but falls through to the same error as a value of
// the wrong type.
HintedMessageResult<Smart<RelativePlacement>> cast_relative_placement(Value value) {
    if (value.is<AutoValue>()) return Smart<RelativePlacement>::automatic();
    if (const auto* text = value.get_if<SharedString>()) {
        if (text->view() == "self") return Smart<RelativePlacement>::of(RelativePlacement::Self_);
        if (text->view() == "parent")
            return Smart<RelativePlacement>::of(RelativePlacement::Parent);
    }
    return std::unexpected(describe_cast_error(relative_placement_input(), value));
}

// The auto case returns first because `custom` holds a placement only when the value is not auto.
Value relative_placement_value(Smart<RelativePlacement> relative) {
    if (relative.is_auto()) return Value(AutoValue{});
    return Value(SharedString(*relative.custom == RelativePlacement::Self_ ? "self" : "parent"));
}

// --- Printed forms -----------------------------------------------------------

namespace {

// Tolerance for comparing angles in radians, where conversion and wrapping can leave a rounding
// error.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();  // 2^-52

// Scales a fraction to percent, so 0.25 prints as 25%. A NaN prints as zero.
std::string ratio_text(double fraction) {
    return repr_float(nan_to_zero(fraction) * 100.0, true, 2, false, "%").str();
}
std::string degrees_text(double degrees) {
    return repr_float(nan_to_zero(degrees), true, 2, false, "deg").str();
}

// Brings an angle into a single positive turn, so -pi/2 becomes 3pi/2 and can be compared with the
// fixed directions.
double turn_remainder(double radians) {
    double d = std::fmod(radians, kTau);
    if (d < 0) d += kTau;
    return d;
}

// Writes only what differs from the defaults, Oklab and auto. Each part ends in a comma and a
// space, which is sound because write_stops follows.
void write_space_and_relative(std::string& out, ColorSpace space,
                              Smart<RelativePlacement> relative) {
    if (space != ColorSpace::Oklab) {
        out += "space: ";
        out += color_space_function_name(space);
        out += ", ";
    }
    if (!relative.is_auto()) {
        out += "relative: ";
        out += *relative.custom == RelativePlacement::Self_ ? "\"self\"" : "\"parent\"";
        out += ", ";
    }
}

// Also writes the parenthesis that closes the whole gradient call, which the callers open, so it
// has to come last. With as_angle, offsets are shown as parts of a turn: 0.25 prints as 90deg.
void write_stops(std::string& out, const SharedVector<GradientStop>& stops, bool as_angle) {
    bool first = true;
    for (const GradientStop& stop : stops) {
        if (!first) out += ", ";
        first = false;
        out += "(";
        out += repr_color(stop.color);
        out += ", ";
        out += as_angle ? degrees_text(stop.offset.get() * 360.0) : ratio_text(stop.offset.get());
        out += ")";
    }
    out += ")";
}

// Ends in a separator like the other optional parts, so it may only be used before the stops.
void write_pair(std::string& out, std::string_view name, const Axes<Ratio>& pair) {
    out += name;
    out += ": (";
    out += ratio_text(pair.x.get());
    out += ", ";
    out += ratio_text(pair.y.get());
    out += "), ";
}

}  // namespace

// Prints the gradient as a call, preferring a direction name when the angle is a quarter turn:
// pi/2 gives ttb, pi gives rtl and 3pi/2 gives btt. The wrapped angle d only selects the branch.
// Any other angle prints as stored, so 405deg is not shortened to 45deg.
std::string repr_linear_gradient(const LinearGradient& gradient) {
    std::string out = "gradient.linear(";
    const double a = gradient.angle.to_rad();
    const double d = turn_remainder(a);
    constexpr double pi = std::numbers::pi;
    // This branch stays empty on purpose; dropping it would send a zero angle to the last branch
    // and print it.
    if (std::fabs(d) < kEpsilon) {
        // The default direction, left to right.
    } else if (std::fabs(d - pi / 2) < kEpsilon) {
        out += "dir: ttb, ";
    } else if (std::fabs(d - pi) < kEpsilon) {
        out += "dir: rtl, ";
    } else if (std::fabs(d - 3 * pi / 2) < kEpsilon) {
        out += "dir: btt, ";
    } else {
        out += "angle: ";
        out += degrees_text(gradient.angle.to_deg());
        out += ", ";
    }
    write_space_and_relative(out, gradient.space, gradient.relative);
    write_stops(out, gradient.stops, false);
    return out;
}

// Leaves out each parameter that equals its default, comparing exactly and without a tolerance.
std::string repr_radial_gradient(const RadialGradient& gradient) {
    std::string out = "gradient.radial(";
    if (gradient.center != kGradientDefaultCenter) write_pair(out, "center", gradient.center);
    if (gradient.radius.get() != 0.5) {
        out += "radius: ";
        out += ratio_text(gradient.radius.get());
        out += ", ";
    }
    // Compared with this gradient's own centre, not the default one. Moving the centre with the
    // focal point on it prints only `center`, while a focal point left behind at the default place
    // is printed.
    if (gradient.focal_center != gradient.center)
        write_pair(out, "focal-center", gradient.focal_center);
    if (!gradient.focal_radius.is_zero()) {
        out += "focal-radius: ";
        out += ratio_text(gradient.focal_radius.get());
        out += ", ";
    }
    write_space_and_relative(out, gradient.space, gradient.relative);
    write_stops(out, gradient.stops, false);
    return out;
}

// Unlike the linear form it has no direction names, so a quarter turn prints as an angle. Its
// stops are printed in degrees.
std::string repr_conic_gradient(const ConicGradient& gradient) {
    std::string out = "gradient.conic(";
    if (std::fabs(turn_remainder(gradient.angle.to_rad())) > kEpsilon) {
        out += "angle: ";
        out += degrees_text(gradient.angle.to_deg());
        out += ", ";
    }
    if (gradient.center != kGradientDefaultCenter) write_pair(out, "center", gradient.center);
    write_space_and_relative(out, gradient.space, gradient.relative);
    write_stops(out, gradient.stops, true);
    return out;
}

// The indices passed to std::get must agree with the cases, since a mismatch would throw or fail
// to compile. The empty string at the end is reached only for a kind outside the enum.
std::string repr_gradient(const Gradient& gradient) {
    switch (gradient_kind(gradient)) {
        case GradientKind::linear:
            return repr_linear_gradient(*std::get<0>(gradient.record));
        case GradientKind::radial:
            return repr_radial_gradient(*std::get<1>(gradient.record));
        case GradientKind::conic:
            return repr_conic_gradient(*std::get<2>(gradient.record));
    }
    return {};
}

std::string_view relative_placement_debug_name(RelativePlacement placement) {
    return placement == RelativePlacement::Self_ ? "Self_" : "Parent";
}

namespace {

std::string debug_number(double x) {
    return repr_float(x, false, 0, true, "").str();
}
std::string debug_ratio_pair(const Axes<Ratio>& pair) {
    return "(" + debug_number(pair.x.get()) + ", " + debug_number(pair.y.get()) + ")";
}

// Opens the brace that debug_common_tail closes. The caller writes the fields special to its kind
// between the two calls, each starting with a comma because the stop list comes before it.
void debug_common_head(std::string& out, std::string_view name,
                       const SharedVector<GradientStop>& stops) {
    out += name;
    out += " { stops: [";
    bool first = true;
    for (const GradientStop& stop : stops) {
        if (!first) out += ", ";
        first = false;
        out += "(" + debug_color(stop.color) + ", " + debug_number(stop.offset.get()) + ")";
    }
    out += "]";
}

// Has to be the last call for a record, as it ends the text with the closing brace. It names
// space, placement and anti-alias even at their defaults, unlike the printed form.
void debug_common_tail(std::string& out, ColorSpace space, Smart<RelativePlacement> relative,
                       bool anti_alias) {
    out += ", space: ";
    out += color_space_debug_name(space);
    out += ", relative: ";
    if (relative.is_auto()) {
        out += "Auto";
    } else {
        out += "Custom(";
        out += relative_placement_debug_name(*relative.custom);
        out += ")";
    }
    out += ", anti_alias: ";
    out += anti_alias ? "true" : "false";
    out += " }";
}

}  // namespace

// Shows angles as unwrapped radians and offsets as plain fractions, so values that repr_gradient
// shortens or leaves out can be told apart here.
std::string debug_gradient(const Gradient& gradient) {
    std::string out;
    switch (gradient_kind(gradient)) {
        case GradientKind::linear: {
            const LinearGradient& g = *std::get<0>(gradient.record);
            debug_common_head(out, "LinearGradient", g.stops);
            out += ", angle: " + debug_number(g.angle.to_rad());
            debug_common_tail(out, g.space, g.relative, g.anti_alias);
            break;
        }
        case GradientKind::radial: {
            const RadialGradient& g = *std::get<1>(gradient.record);
            debug_common_head(out, "RadialGradient", g.stops);
            out += ", center: " + debug_ratio_pair(g.center);
            out += ", radius: " + debug_number(g.radius.get());
            out += ", focal_center: " + debug_ratio_pair(g.focal_center);
            out += ", focal_radius: " + debug_number(g.focal_radius.get());
            debug_common_tail(out, g.space, g.relative, g.anti_alias);
            break;
        }
        case GradientKind::conic: {
            const ConicGradient& g = *std::get<2>(gradient.record);
            debug_common_head(out, "ConicGradient", g.stops);
            out += ", angle: " + debug_number(g.angle.to_rad());
            out += ", center: " + debug_ratio_pair(g.center);
            debug_common_tail(out, g.space, g.relative, g.anti_alias);
            break;
        }
    }
    return out;
}

// --- Hashing -----------------------------------------------------------------

namespace {

// The leading 0 or 1 separates auto from a chosen placement; without it, auto would hash like the
// placement whose enum value is 0.
void hash_tail(Hasher128& h, ColorSpace space, Smart<RelativePlacement> relative, bool anti_alias) {
    h.write_u64(static_cast<uint64_t>(space));
    if (relative.is_auto()) {
        h.write_u64(0);
    } else {
        h.write_u64(1);
        h.write_u64(static_cast<uint64_t>(*relative.custom));
    }
    h.write_u8(anti_alias ? 1 : 0);
}

void hash_pair(Hasher128& h, const Axes<Ratio>& pair) {
    h.write_f64(pair.x.get());
    h.write_f64(pair.y.get());
}

}  // namespace

// Feeds each record into the hash as the variant index, the stops and then the fields of its kind.
// The index keeps kinds with equal fields apart, and the stop count marks where the list ends and
// the other fields begin. A field added to a record has to be added here, or gradients that differ
// only in it would hash alike.
void hash_gradient(const Gradient& gradient, Hasher128& h) {
    h.write_u64(gradient.record.index());
    const SharedVector<GradientStop>& stops = gradient_stops(gradient);
    h.write_usize(stops.size());
    for (const GradientStop& stop : stops) {
        hash_color(stop.color, h);
        h.write_f64(stop.offset.get());
    }
    switch (gradient_kind(gradient)) {
        case GradientKind::linear: {
            const LinearGradient& g = *std::get<0>(gradient.record);
            // The raw angle is hashed without wrapping, so 0deg and 360deg hash differently
            // although both print without a direction.
            h.write_f64(g.angle.to_rad());
            hash_tail(h, g.space, g.relative, g.anti_alias);
            break;
        }
        case GradientKind::radial: {
            const RadialGradient& g = *std::get<1>(gradient.record);
            hash_pair(h, g.center);
            h.write_f64(g.radius.get());
            hash_pair(h, g.focal_center);
            h.write_f64(g.focal_radius.get());
            hash_tail(h, g.space, g.relative, g.anti_alias);
            break;
        }
        case GradientKind::conic: {
            const ConicGradient& g = *std::get<2>(gradient.record);
            h.write_f64(g.angle.to_rad());
            hash_pair(h, g.center);
            hash_tail(h, g.space, g.relative, g.anti_alias);
            break;
        }
    }
}

}  // namespace quorel
