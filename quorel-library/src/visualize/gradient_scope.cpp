// The language side of gradients: the three constructors and the methods of
// the type `gradient`, in the order its scope defines them.
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/visualize/auto_or_casts.hpp"
#include "quorel/visualize/color_scope.hpp"
#include "quorel/visualize/gradient.hpp"
#include "quorel/visualize/gradient_support.hpp"

namespace quorel {

namespace {

// Wraps a free conversion function in the caster shape that the `take_*` and `expect_*` calls
// below want as a template argument. F is part of the type, so each alias further down is a
// distinct caster with its function fixed at compile time.
template <class T, HintedMessageResult<T> (*F)(Value)>
struct FnCast {
    using Output = T;
    // No value is turned away at this point; F does the refusing, so its own error is what a wrong
    // argument yields.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<T> cast_from_value(Value value) { return F(std::move(value)); }
};

// A stop keeps the span of its argument, where its checks report.
struct StopCast {
    using Output = ColorStopInput;
    static bool can_cast(const Value&) { return true; }
    // The overload with a span is what lets the stop remember its argument. The span is written
    // after the cast, so it replaces whatever cast_gradient_stop left in that field.
    static HintedMessageResult<ColorStopInput> cast_from_value(Value value, NodeSpan span) {
        ColorStopInput stop = QTRY(cast_gradient_stop(std::move(value)));
        stop.span = span;
        return stop;
    }
};

using SpaceCast = FnCast<ColorSpace, &cast_color_space>;
using RelativeCast = FnCast<Smart<RelativePlacement>, &cast_relative_placement>;
using RatioPairCast = FnCast<Axes<Ratio>, &cast_ratio_pair>;
using AutoRatioPairCast = FnCast<Smart<Axes<Ratio>>, &cast_auto_ratio_pair>;
using SampleCast = FnCast<SamplePosition, &cast_ratio_or_angle>;

// Gathers the positional arguments as stops for the three constructors. Their number is not looked
// at here; check_stop_count does that later, once the other arguments have been read.
DiagResult<std::vector<ColorStopInput>> take_stops(Arguments& args) {
    return take_all_positional<StopCast>(args);
}

// The fallback has to agree with the default that space_param declares, because the two are
// written separately and nothing ties them together.
DiagResult<ColorSpace> take_space(Arguments& args) {
    return QTRY(take_named<SpaceCast>(args, "space")).value_or(ColorSpace::Oklab);
}

// An absent `relative` is stored as automatic, not resolved to a placement here, and read_relative
// passes on what the record holds. relative_param declares the same default.
DiagResult<Smart<RelativePlacement>> take_relative(Arguments& args) {
    return QTRY(take_named<RelativeCast>(args, "relative"))
        .value_or(Smart<RelativePlacement>::automatic());
}

// Fewer than two stops fail at the call, before the stops' own checks.
DiagResult<void> check_stop_count(const std::vector<ColorStopInput>& stops, NodeSpan call) {
    if (stops.size() >= 2) return {};
    HintedMessage message;
    message.push_back(SharedString("a gradient must have at least two stops"));
    message.push_back(SharedString("try filling the shape with a single color instead"));
    return hinted_error_at_span(call, std::move(message));
}

// The count is tested before process_stops sees the list, so a gradient with one malformed stop
// reports the missing second stop first.
DiagResult<SharedVector<GradientStop>> checked_stops(const std::vector<ColorStopInput>& stops,
                                                     NodeSpan call) {
    QTRY(check_stop_count(stops, call));
    return process_stops(stops);
}

// --- Constructors ----------------------------------------------------------

DiagResult<Value> linear_entry(PassContext&, const Context&, Arguments& args) {
    // Errors about the gradient as a whole, such as too few stops, point at this span, since no
    // single argument is to blame for them.
    const NodeSpan call = args.span;
    auto stops = QTRY(take_stops(args));
    ColorSpace space = QTRY(take_space(args));
    auto relative = QTRY(take_relative(args));
    Angle angle;
    // An explicit angle wins, and `dir` is then not even taken. Without either argument the
    // default-constructed Angle stays in place.
    if (auto given = QTRY(take_named<Castable<Angle>>(args, "angle"))) {
        // Taken as written; a `dir` beside it is left over for the final check.
        angle = *given;
    } else if (auto dir = QTRY(take_named<Castable<Direction>>(args, "dir"))) {
        // A direction is just a shorthand for an angle: `ttb` and 90 degrees store the same value.
        // The record keeps no trace of the direction, so read_angle answers with an angle in both
        // cases.
        switch (*dir) {
            case Direction::LTR:
                angle = Angle::zero();
                break;
            case Direction::RTL:
                angle = Angle::deg(180.0);
                break;
            case Direction::TTB:
                angle = Angle::deg(90.0);
                break;
            case Direction::BTT:
                angle = Angle::deg(270.0);
                break;
        }
    }
    // The record is filled completely and then moved into its shared pointer, so it must not be
    // touched after the return expression. A failing stop check leaves before anything is
    // allocated for it.
    LinearGradient record;
    record.stops = QTRY(checked_stops(stops, call));
    record.angle = angle;
    record.space = space;
    record.relative = relative;
    return Value(Gradient(Rc<LinearGradient>::make(std::move(record))));
}

// Reads the arguments, refuses leftovers, then checks the stop count and the two circles before
// building the record. When several things are wrong, this order decides which error the user
// sees.
DiagResult<Value> radial_entry(PassContext&, const Context&, Arguments& args) {
    const NodeSpan call = args.span;
    auto stops = QTRY(take_stops(args));
    ColorSpace space = QTRY(take_space(args));
    auto relative = QTRY(take_relative(args));
    Axes<Ratio> center =
        QTRY(take_named<RatioPairCast>(args, "center")).value_or(kGradientDefaultCenter);
    // The defaults come with a detached span because no argument exists to point at. Both radii
    // share this shape, though the checks below report at the span of the focal radius or of the
    // call, not at that of the end radius.
    auto radius = QTRY(take_named<Spanned<Castable<Ratio>>>(args, "radius"))
                      .value_or(WithSpan<Ratio>{Ratio::from(0.5), NodeSpan::detached()});
    auto focal_center = QTRY(take_named<AutoRatioPairCast>(args, "focal-center"))
                            .value_or(Smart<Axes<Ratio>>::automatic());
    auto focal_radius = QTRY(take_named<Spanned<Castable<Ratio>>>(args, "focal-radius"))
                            .value_or(WithSpan<Ratio>{Ratio::zero(), NodeSpan::detached()});
    // Leftovers are refused before anything is built.
    QTRY(finish_arguments(args));

    // checked_stops repeats this test further down. Doing it here as well puts a missing stop
    // ahead of the circle errors, while the checks on the stops themselves still come after them.
    QTRY(check_stop_count(stops, call));
    // Equal radii pass this comparison and are caught by the distance check instead: with both at
    // 50%, m is 0 and d >= 0 holds, so the error then points at the call.
    if (focal_radius.value.get() > radius.value.get()) {
        HintedMessage message;
        message.push_back(SharedString("the focal radius must be smaller than the end radius"));
        message.push_back(SharedString("try using a focal radius of `0%` instead"));
        return hinted_error_at_span(focal_radius.span, std::move(message));
    }
    // An automatic focal center is settled here as the end center. That makes d zero, and the
    // record stores a concrete pair, so read_focal_center never has to answer `auto`.
    const Axes<Ratio> focal = focal_center.is_auto() ? center : *focal_center.custom;
    // Subtracting equal infinities gives NaN, and a comparison with NaN is false. Left as NaN, m
    // would let `d >= m` pass unnoticed; turned into 0 it makes the check refuse.
    auto nan0 = [](double x) { return std::isnan(x) ? 0.0 : x; };
    const double dx = nan0(focal.x.get() - center.x.get());
    const double dy = nan0(focal.y.get() - center.y.get());
    const double d = std::sqrt(dx * dx + dy * dy);
    const double m = nan0(radius.value.get() - focal_radius.value.get());
    // The focal circle fits when the distance between centers is below the difference of the
    // radii; touching from inside is refused too. With centers 0.3 apart and an end radius of 0.5,
    // a focal radius of 0.1 fits (0.3 < 0.4), but 0.3 does not (0.3 >= 0.2).
    if (d >= m) {
        HintedMessage message;
        message.push_back(SharedString("the focal circle must be inside of the end circle"));
        message.push_back(SharedString("try using a focal center of `auto` instead"));
        return hinted_error_at_span(call, std::move(message));
    }
    RadialGradient record;
    record.stops = QTRY(checked_stops(stops, call));
    record.center = center;
    record.radius = radius.value;
    record.focal_center = focal;
    record.focal_radius = focal_radius.value;
    record.space = space;
    record.relative = relative;
    return Value(Gradient(Rc<RadialGradient>::make(std::move(record))));
}

// Follows the same path as the radial constructor without the circle checks. Leftover arguments
// are refused before the stops are checked, so an unknown name is reported ahead of a missing
// stop.
DiagResult<Value> conic_entry(PassContext&, const Context&, Arguments& args) {
    const NodeSpan call = args.span;
    auto stops = QTRY(take_stops(args));
    Angle angle = QTRY(take_named<Castable<Angle>>(args, "angle")).value_or(Angle::zero());
    ColorSpace space = QTRY(take_space(args));
    auto relative = QTRY(take_relative(args));
    Axes<Ratio> center =
        QTRY(take_named<RatioPairCast>(args, "center")).value_or(kGradientDefaultCenter);
    QTRY(finish_arguments(args));
    ConicGradient record;
    record.stops = QTRY(checked_stops(stops, call));
    record.angle = angle;
    record.center = center;
    record.space = space;
    record.relative = relative;
    return Value(Gradient(Rc<ConicGradient>::make(std::move(record))));
}

// --- Methods ---------------------------------------------------------------

DiagResult<Gradient> take_self(Arguments& args) {
    // The receiver comes in as the first positional argument. Each method has to call this before
    // taking other positionals; otherwise the gradient itself would be cast as `steps`,
    // `repetitions` or a sample position.
    return expect_positional<ExactKind<Gradient>>(args, "self");
}

// Turns a plain reader into a function with the signature the records need. Because Read is a
// template argument, each reader gets its own function address, which method_records can store
// without any captured state. A reader cannot fail; errors come from the receiver or from leftover
// arguments.
template <Value (*Read)(const Gradient&)>
DiagResult<Value> accessor_entry(PassContext&, const Context&, Arguments& args) {
    Gradient self = QTRY(take_self(args));
    QTRY(finish_arguments(std::move(args)));
    return Read(self);
}

// Gives a pair the form of a two-element array with x first, which is how centers are handed back
// to the document and how default_center is declared.
Value ratio_pair_value(const Axes<Ratio>& pair) {
    return Value(array_from_pair(Value(pair.x), Value(pair.y)));
}

// The kind is answered with the constructor function itself rather than a name. The function keeps
// the address of its record, so gradient_constructor_record must refer to an object that lives as
// long as the program.
Value read_kind(const Gradient& g) {
    return Value(Function{FunctionRepr(&gradient_constructor_record(gradient_kind(g))),
                          NodeSpan::detached()});
}
// Reports the stops the gradient stores now. After `sharp` or `repeat` these are the generated
// ones, not those first passed to the constructor.
Value read_stops(const Gradient& g) {
    return stop_entries_to_array(gradient_stops(g));
}
Value read_space(const Gradient& g) {
    return color_space_value(gradient_space(g));
}
Value read_relative(const Gradient& g) {
    return relative_placement_value(gradient_relative(g));
}
// The indices given to std::get follow the order of the alternatives in the record: linear 0,
// radial 1, conic 2. They must match the case they stand under, as must those in the readers
// below. A radial gradient has no angle and falls through to none.
Value read_angle(const Gradient& g) {
    switch (gradient_kind(g)) {
        case GradientKind::linear:
            return Value(std::get<0>(g.record)->angle);
        case GradientKind::conic:
            return Value(std::get<2>(g.record)->angle);
        case GradientKind::radial:
            break;
    }
    return Value(NoneValue{});
}
// Mirrors read_angle for the kinds with a center; here the linear gradient is the one that answers
// none.
Value read_center(const Gradient& g) {
    switch (gradient_kind(g)) {
        case GradientKind::radial:
            return ratio_pair_value(std::get<1>(g.record)->center);
        case GradientKind::conic:
            return ratio_pair_value(std::get<2>(g.record)->center);
        case GradientKind::linear:
            break;
    }
    return Value(NoneValue{});
}
// The kind test has to come before std::get<1>, which throws when the record holds another
// alternative. The two focal readers rely on the same guard.
Value read_radius(const Gradient& g) {
    if (gradient_kind(g) != GradientKind::radial) return Value(NoneValue{});
    return Value(std::get<1>(g.record)->radius);
}
// The array holds the center after `auto` was resolved, so a gradient built without `focal-center`
// reports the same pair as `center`.
Value read_focal_center(const Gradient& g) {
    if (gradient_kind(g) != GradientKind::radial) return Value(NoneValue{});
    return ratio_pair_value(std::get<1>(g.record)->focal_center);
}
Value read_focal_radius(const Gradient& g) {
    if (gradient_kind(g) != GradientKind::radial) return Value(NoneValue{});
    return Value(std::get<1>(g.record)->focal_radius);
}

// Replaces the smooth run with n flat bands of equal width. Two stops with chosen positions bound
// each band, and smoothness widens the gaps between neighboring bands, where colors still blend.
DiagResult<Value> sharp_entry(PassContext&, const Context&, Arguments& args) {
    Gradient self = QTRY(take_self(args));
    auto steps = QTRY(expect_positional<Spanned<Castable<uint64_t>>>(args, "steps"));
    auto smoothness = QTRY(take_named<Spanned<Castable<Ratio>>>(args, "smoothness"))
                          .value_or(WithSpan<Ratio>{Ratio::zero(), NodeSpan::detached()});
    QTRY(finish_arguments(std::move(args)));
    const uint64_t n = steps.value;
    // Zero is refused together with one, which also keeps the divisions by the step count below
    // away from zero.
    if (n <= 1)
        return error_at_span(steps.span,
                             SharedString("sharp gradients must have at least two stops"));
    // Two stops per step: a count a document gives is bounded before anything
    // is allocated, as for `repeat`.
    if (n > max_repeated_gradient_stops / 2)
        return error_at_span(steps.span,
                             SharedString(fmt::format("cannot make a gradient with {} steps", n)));
    const double smooth = smoothness.value.get();
    if (smooth < 0.0 || smooth > 1.0)
        return error_at_span(smoothness.span, SharedString("smoothness must be between 0 and 1"));

    // Colors and positions are paired by index and the longer list is cut, so the colors have to
    // run in the same order as the positions: two entries per step, step by step.
    std::vector<Color> colors = sharp_colors(self, n);
    std::vector<double> positions;
    positions.reserve(static_cast<std::size_t>(n) * 2);
    const double count = static_cast<double>(n);
    // At full smoothness each band gives up a quarter of its width at an inner edge. With two
    // steps x is 1/8 and the positions are 0, 0.375, 0.625 and 1; with smoothness 0 they are 0,
    // 0.5, 0.5 and 1, a hard edge.
    const double x = smooth / (4.0 * count);
    for (uint64_t j = 0; j < n; ++j) {
        const double jd = static_cast<double>(j);
        positions.push_back(jd / count + (j == 0 ? 0.0 : x));
        // The last band's end is not moved inwards, just as the first band's start is not, so the
        // stops still cover the range from 0 to 1. The condition is true when j is n - 1.
        positions.push_back((jd + 1) / count - (2 * j + 1 == 2 * n - 1 ? 0.0 : x));
    }
    std::vector<GradientStop> stops = zip_gradient_stops(colors, positions);
    // The final argument is fixed to false here, whereas repeat_entry passes on the receiver's own
    // anti-alias setting.
    return Value(gradient_with_stops(self, SharedVector<GradientStop>(std::span(stops)), false));
}

// Checks the lower bound of the count itself and leaves the upper one to repeat_gradient_stops.
// That function knows no source positions, so result_at_span attaches the span of `repetitions` to
// its message.
DiagResult<Value> repeat_entry(PassContext&, const Context&, Arguments& args) {
    Gradient self = QTRY(take_self(args));
    auto repetitions = QTRY(expect_positional<Spanned<Castable<uint64_t>>>(args, "repetitions"));
    bool mirror = QTRY(take_named<Castable<bool>>(args, "mirror")).value_or(false);
    QTRY(finish_arguments(std::move(args)));
    // repeat_gradient_stops would accept zero and return an empty list, so this test is what
    // prevents a gradient without stops.
    if (repetitions.value == 0)
        return error_at_span(repetitions.span, SharedString("must repeat at least once"));
    auto stops = QTRY(result_at_span(
        repeat_gradient_stops(gradient_stops(self), repetitions.value, mirror), repetitions.span));
    return Value(gradient_with_stops(self, SharedVector<GradientStop>(std::span(stops)),
                                     gradient_anti_alias(self)));
}

// SampleCast leaves a ratio or an angle as a SamplePosition; what it means for the gradient's kind
// is left to gradient_sample_at.
DiagResult<Value> sample_entry(PassContext&, const Context&, Arguments& args) {
    Gradient self = QTRY(take_self(args));
    SamplePosition t = QTRY(expect_positional<SampleCast>(args, "t"));
    QTRY(finish_arguments(std::move(args)));
    return Value(gradient_sample_at(self, t));
}

// Self is taken first because the next call sweeps up the remaining positionals as positions. The
// finishing call is then left with named arguments, none of which this method knows.
DiagResult<Value> samples_entry(PassContext&, const Context&, Arguments& args) {
    Gradient self = QTRY(take_self(args));
    auto ts = QTRY(take_all_positional<SampleCast>(args));
    QTRY(finish_arguments(std::move(args)));
    return samples_to_array(self, ts);
}

// --- Parameter lists -------------------------------------------------------

ParameterInfo positional(std::string_view name, std::string_view docs, AcceptedInput input) {
    // Marks the parameter as required, matching the expect_positional calls in the methods.
    // Variadic parameters are written out by hand instead because they are not required.
    return ParameterInfo{.name = name,
                         .docs = docs,
                         .input = std::move(input),
                         .positional = true,
                         .required = true};
}
// Without a default function the parameter is declared with no default value, as for the angle of
// a linear gradient.
ParameterInfo named(std::string_view name, std::string_view docs, AcceptedInput input,
                    Value (*default_value)() = nullptr) {
    return ParameterInfo{.name = name,
                         .docs = docs,
                         .input = std::move(input),
                         .default_value = default_value,
                         .named = true};
}
// Variadic and not marked required: the minimum of two stops cannot be read from this declaration
// and is enforced by check_stop_count.
ParameterInfo stops_param() {
    return ParameterInfo{.name = "stops",
                         .docs = "The color stops of the gradient.",
                         .input = accepted_types({NativeTypeId::color, NativeTypeId::array}),
                         .positional = true,
                         .variadic = true};
}
// Folds the listed spaces one by one into a union that starts empty. This list is separate from
// cast_color_space, which does the actual conversion, so a space added there has to be added here
// to be declared.
AcceptedInput space_input() {
    AcceptedInput input = AcceptedInput::empty_union();
    constexpr ColorSpace spaces[] = {ColorSpace::Oklab,   ColorSpace::Oklch,     ColorSpace::Srgb,
                                     ColorSpace::D65Gray, ColorSpace::LinearRgb, ColorSpace::Hsl,
                                     ColorSpace::Hsv,     ColorSpace::Cmyk};
    for (ColorSpace space : spaces)
        input = union_of_accepted_inputs(std::move(input),
                                         AcceptedInput::of_value(color_space_value(space), ""));
    return input;
}
// The unary plus turns the captureless lambda into the plain function pointer that `named` takes,
// so the default value is made when asked for.
ParameterInfo space_param() {
    return named(
        "space", "The color space in which to interpolate the gradient.", space_input(),
        +[] { return color_space_value(ColorSpace::Oklab); });
}
ParameterInfo relative_param() {
    return named(
        "relative", "The relative placement of the gradient.",
        union_of_accepted_inputs(union_of_accepted_inputs(AcceptedInput::of_string("self", ""),
                                                          AcceptedInput::of_string("parent", "")),
                                 AcceptedInput::of_type(NativeTypeId::auto_)),
        +[] { return Value(AutoValue{}); });
}
Value default_center() {
    return ratio_pair_value(kGradientDefaultCenter);
}

// Built on the first call and then shared, so the returned reference stays valid. The angle has no
// declared default because `dir` carries it: left to right, the direction that stands for a zero
// angle.
const std::vector<ParameterInfo>& linear_params() {
    static const std::vector<ParameterInfo> params = {
        stops_param(),
        space_param(),
        relative_param(),
        named("angle", "The angle of the gradient.", AcceptedInput::of_type(NativeTypeId::angle)),
        named(
            "dir", "The direction of the gradient.",
            AcceptedInput::of_type(NativeTypeId::direction),
            +[] { return direction_value(Direction::LTR); }),
    };
    return params;
}
// These defaults repeat the fallbacks in radial_entry: radius 0.5, focal radius zero, focal center
// automatic. Change both places together, or the declared defaults will differ from what the
// constructor does.
const std::vector<ParameterInfo>& radial_params() {
    static const std::vector<ParameterInfo> params = {
        stops_param(),
        space_param(),
        relative_param(),
        named("center", "The center of the end circle of the gradient.",
              AcceptedInput::of_type(NativeTypeId::array), &default_center),
        named(
            "radius", "The radius of the end circle of the gradient.",
            AcceptedInput::of_type(NativeTypeId::ratio), +[] { return Value(Ratio::from(0.5)); }),
        named(
            "focal-center", "The center of the focal circle of the gradient.",
            accepted_types({NativeTypeId::array, NativeTypeId::auto_}),
            +[] { return Value(AutoValue{}); }),
        named(
            "focal-radius", "The radius of the focal circle of the gradient.",
            AcceptedInput::of_type(NativeTypeId::ratio), +[] { return Value(Ratio::zero()); }),
    };
    return params;
}
// The angle stands right after the stops here, the same order in which conic_entry takes its
// arguments, and it has a real default since no direction can supply one.
const std::vector<ParameterInfo>& conic_params() {
    static const std::vector<ParameterInfo> params = {
        stops_param(),
        named(
            "angle", "The angle of the gradient.", AcceptedInput::of_type(NativeTypeId::angle),
            +[] { return Value(Angle::zero()); }),
        space_param(),
        relative_param(),
        named("center", "The center of the circle of the gradient.",
              AcceptedInput::of_type(NativeTypeId::array), &default_center),
    };
    return params;
}
const std::vector<ParameterInfo>& self_only() {
    return receiver_only_parameters(NativeTypeId::gradient);
}
// The receiver leads the list, as take_self expects. The declared smoothness of zero matches
// sharp_entry and yields hard edges.
const std::vector<ParameterInfo>& sharp_params() {
    static const std::vector<ParameterInfo> params = {
        receiver_parameter(NativeTypeId::gradient),
        positional("steps", "The number of stops in the gradient.",
                   AcceptedInput::of_type(NativeTypeId::int_)),
        named(
            "smoothness", "How much to smooth the gradient.",
            AcceptedInput::of_type(NativeTypeId::ratio), +[] { return Value(Ratio::zero()); }),
    };
    return params;
}
const std::vector<ParameterInfo>& repeat_params() {
    static const std::vector<ParameterInfo> params = {
        receiver_parameter(NativeTypeId::gradient),
        positional("repetitions", "The number of times to repeat the gradient.",
                   AcceptedInput::of_type(NativeTypeId::int_)),
        named(
            "mirror", "Whether to mirror the gradient at each repetition.",
            AcceptedInput::of_type(NativeTypeId::bool_), +[] { return Value(false); }),
    };
    return params;
}
const std::vector<ParameterInfo>& sample_params() {
    static const std::vector<ParameterInfo> params = {
        receiver_parameter(NativeTypeId::gradient),
        positional("t", "The position at which to sample the gradient.",
                   accepted_types({NativeTypeId::ratio, NativeTypeId::angle})),
    };
    return params;
}
// The positions are variadic and not marked required, unlike the single `t` of `sample`, so the
// declaration itself demands no minimum number of them.
const std::vector<ParameterInfo>& samples_params() {
    static const std::vector<ParameterInfo> params = {
        receiver_parameter(NativeTypeId::gradient),
        ParameterInfo{.name = "ts",
                      .docs = "The positions at which to sample the gradient.",
                      .input = accepted_types({NativeTypeId::ratio, NativeTypeId::angle}),
                      .positional = true,
                      .variadic = true},
    };
    return params;
}

// The none in this and the next two unions stands for gradient kinds that lack the property, as in
// the readers that return NoneValue.
const AcceptedInput& returns_angle_or_none() {
    static const AcceptedInput input = accepted_types({NativeTypeId::angle, NativeTypeId::none});
    return input;
}
const AcceptedInput& returns_array_or_none() {
    static const AcceptedInput input = accepted_types({NativeTypeId::array, NativeTypeId::none});
    return input;
}
const AcceptedInput& returns_ratio_or_none() {
    static const AcceptedInput input = accepted_types({NativeTypeId::ratio, NativeTypeId::none});
    return input;
}
// The same union that relative_param accepts, so a placement read from one gradient can be passed
// to the constructor of another.
const AcceptedInput& returns_placement() {
    static const AcceptedInput input =
        union_of_accepted_inputs(union_of_accepted_inputs(AcceptedInput::of_string("self", ""),
                                                          AcceptedInput::of_string("parent", "")),
                                 AcceptedInput::of_type(NativeTypeId::auto_));
    return input;
}

// --- Records -----------------------------------------------------------------

const NativeFuncRecord constructor_records[] = {
    {.name = "linear",
     .title = "Linear Gradient",
     .docs = "Creates a new linear gradient, in which colors transition along a straight line.",
     .keywords = {},
     .call = &linear_entry,
     .params = &linear_params,
     .returns = &returns_type<NativeTypeId::gradient>},
    {.name = "radial",
     .title = "Radial Gradient",
     .docs = "Creates a new radial gradient, in which colors radiate away from an origin.",
     .keywords = {},
     .call = &radial_entry,
     .params = &radial_params,
     .returns = &returns_type<NativeTypeId::gradient>},
    {.name = "conic",
     .title = "Conic Gradient",
     .docs = "Creates a new conic gradient, in which colors change radially around a center "
             "point.",
     .keywords = {},
     .call = &conic_entry,
     .params = &conic_params,
     .returns = &returns_type<NativeTypeId::gradient>},
};

// Each record pairs an entry point with a separately written parameter list and return type.
// Nothing here compares them, so a parameter added to an entry must also be added to its list.
// Plain readers share self_only and differ in the accessor_entry instance.
const NativeFuncRecord method_records[] = {
    {.name = "sharp",
     .title = "Sharp",
     .docs = "Creates a sharp version of this gradient.",
     .keywords = {},
     .call = &sharp_entry,
     .params = &sharp_params,
     .returns = &returns_type<NativeTypeId::gradient>},
    {.name = "repeat",
     .title = "Repeat",
     .docs = "Repeats this gradient a given number of times, optionally mirroring it at each "
             "repetition.",
     .keywords = {},
     .call = &repeat_entry,
     .params = &repeat_params,
     .returns = &returns_type<NativeTypeId::gradient>},
    {.name = "kind",
     .title = "Kind",
     .docs = "Returns the kind of this gradient.",
     .keywords = {},
     .call = &accessor_entry<&read_kind>,
     .params = &self_only,
     .returns = &returns_type<NativeTypeId::function>},
    {.name = "stops",
     .title = "Stops",
     .docs = "Returns the stops of this gradient.",
     .keywords = {},
     .call = &accessor_entry<&read_stops>,
     .params = &self_only,
     .returns = &returns_type<NativeTypeId::array>},
    {.name = "space",
     .title = "Space",
     .docs = "Returns the mixing space of this gradient.",
     .keywords = {},
     .call = &accessor_entry<&read_space>,
     .params = &self_only,
     .returns = &returns_any},
    {.name = "relative",
     .title = "Relative",
     .docs = "Returns the relative placement of this gradient.",
     .keywords = {},
     .call = &accessor_entry<&read_relative>,
     .params = &self_only,
     .returns = &returns_placement},
    {.name = "angle",
     .title = "Angle",
     .docs = "Returns the angle of this gradient.",
     .keywords = {},
     .call = &accessor_entry<&read_angle>,
     .params = &self_only,
     .returns = &returns_angle_or_none},
    {.name = "center",
     .title = "Center",
     .docs = "Returns the center of this gradient.",
     .keywords = {},
     .call = &accessor_entry<&read_center>,
     .params = &self_only,
     .returns = &returns_array_or_none},
    {.name = "radius",
     .title = "Radius",
     .docs = "Returns the radius of this gradient.",
     .keywords = {},
     .call = &accessor_entry<&read_radius>,
     .params = &self_only,
     .returns = &returns_ratio_or_none},
    {.name = "focal-center",
     .title = "Focal Center",
     .docs = "Returns the focal-center of this gradient.",
     .keywords = {},
     .call = &accessor_entry<&read_focal_center>,
     .params = &self_only,
     .returns = &returns_array_or_none},
    {.name = "focal-radius",
     .title = "Focal Radius",
     .docs = "Returns the focal-radius of this gradient.",
     .keywords = {},
     .call = &accessor_entry<&read_focal_radius>,
     .params = &self_only,
     .returns = &returns_ratio_or_none},
    {.name = "sample",
     .title = "Sample",
     .docs = "Sample the gradient at a given position.",
     .keywords = {},
     .call = &sample_entry,
     .params = &sample_params,
     .returns = &returns_type<NativeTypeId::color>},
    {.name = "samples",
     .title = "Samples",
     .docs = "Samples the gradient at multiple positions at once and returns the results as an "
             "array.",
     .keywords = {},
     .call = &samples_entry,
     .params = &samples_params,
     .returns = &returns_type<NativeTypeId::array>},
};

}  // namespace

// The kind is used directly as an index, so constructor_records has to keep the numeric order of
// GradientKind; reordering either one would make `kind` answer with the wrong constructor. The
// reference is to a static array, which lets read_kind store its address.
const NativeFuncRecord& gradient_constructor_record(GradientKind kind) {
    return constructor_records[static_cast<std::size_t>(kind)];
}

// Constructors and methods end up in one scope, so their names must not clash. Looping by
// reference hands over the static records themselves, the same objects that
// gradient_constructor_record returns.
Scope build_gradient_scope() {
    Scope scope = empty_member_scope();
    for (const NativeFuncRecord& record : constructor_records) scope.define_native_function(record);
    for (const NativeFuncRecord& record : method_records) scope.define_native_function(record);
    return scope;
}

}  // namespace quorel
