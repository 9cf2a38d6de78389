// The line's and the polygon's records, constructors and set rules, and
// `polygon.regular`; the rectangle, square, ellipse and circle are in
// sized_shape_elements.cpp.
#include "quorel/visualize/shape_elements.hpp"

#include <compare>
#include <string_view>
#include <type_traits>
#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/foundations/str_params.hpp"
#include "quorel/layout/regular_polygon.hpp"
#include "quorel/visualize/shape_field_types.hpp"
#include "quorel/visualize/shape_stroke.hpp"
#include "visualize/shape_args.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(LineElem)
QUOREL_DEFINE_ELEMENT(PolygonElem)

namespace {

using shape_args::push_if;
using shape_args::set_if;

// --- Line ----------------------------------------------------------------------

constexpr FieldId kLineStart = element_field_id<LineElem>("start");
// The ids are compile-time constants because push_if and style_get take them as template
// arguments.
constexpr FieldId kLineEnd = element_field_id<LineElem>("end");
constexpr FieldId kLineLength = element_field_id<LineElem>("length");
constexpr FieldId kLineAngle = element_field_id<LineElem>("angle");
constexpr FieldId kLineStroke = element_field_id<LineElem>("stroke");

// Holds what one call passed. An empty member means that the argument was absent, which the
// constructor and the set rule both read as "leave this field alone".
struct LineArgs {
    std::optional<Axes<Relative>> start;
    // There are two layers here. An empty outer one means that `end` was not passed, while a full
    // outer one with an empty inner one means that none was passed, which must still be written to
    // the field.
    std::optional<std::optional<Axes<Relative>>> end;
    std::optional<Relative> length;
    std::optional<Angle> angle;
    std::optional<Stroke> stroke;
};

// In field order; the first failing read ends it. A line is always drawn, so
// its stroke takes neither none nor auto.
DiagResult<LineArgs> read_line_args(Arguments& args) {
    LineArgs out;
    out.start = QTRY(take_named<Castable<Axes<Relative>>>(args, "start"));
    out.end = QTRY(take_named<Castable<std::optional<Axes<Relative>>>>(args, "end"));
    out.length = QTRY(take_named<Castable<Relative>>(args, "length"));
    out.angle = QTRY(take_named<Castable<Angle>>(args, "angle"));
    out.stroke = QTRY(take_named<Castable<Stroke>>(args, "stroke"));
    return out;
}

// --- Polygon -------------------------------------------------------------------

constexpr FieldId kPolygonFill = element_field_id<PolygonElem>("fill");
constexpr FieldId kPolygonFillRule = element_field_id<PolygonElem>("fill-rule");
constexpr FieldId kPolygonStroke = element_field_id<PolygonElem>("stroke");

}  // namespace

// A failed read returns before the element is made. Fields without an argument stay unset rather
// than receive a default, and line_stroke relies on that difference when it asks is_set.
DiagResult<Content> LineElem::construct(PassContext&, Arguments& args) {
    LineArgs read = QTRY(read_line_args(args));
    LineElem e;
    set_if(e.start, std::move(read.start));
    set_if(e.end, std::move(read.end));
    set_if(e.length, std::move(read.length));
    set_if(e.angle, std::move(read.angle));
    set_if(e.stroke, std::move(read.stroke));
    return make_content(std::move(e));
}

DiagResult<Styles> LineElem::set(PassContext&, Arguments& args) {
    LineArgs read = QTRY(read_line_args(args));
    // Starts empty and gains one entry for each argument given, so a rule that passes only
    // `length` yields a single style.
    Styles styles;
    push_if<LineElem, kLineStart>(styles, std::move(read.start));
    push_if<LineElem, kLineEnd>(styles, std::move(read.end));
    push_if<LineElem, kLineLength>(styles, std::move(read.length));
    push_if<LineElem, kLineAngle>(styles, std::move(read.angle));
    push_if<LineElem, kLineStroke>(styles, std::move(read.stroke));
    return styles;
}

// The chain's stroke serves alone when the line has none of its own. Otherwise the line's stroke
// is the inner side of the fold and the chain's the outer one, and swapping them would reverse
// which of the two counts as the more specific.
Stroke line_stroke(const LineElem& line, const StyleChain& styles) {
    Stroke outer = style_get<LineElem, kLineStroke>(styles);
    if (!line.stroke.is_set()) return outer;
    return fold_stroke_fields(line.stroke.get(), std::move(outer));
}

DiagResult<Content> PolygonElem::construct(PassContext&, Arguments& args) {
    // The named arguments are read first, and then all the positional ones are taken as vertices.
    // An error in `fill` is therefore reported before one in a vertex.
    OutlineArgs read = QTRY(read_outline_args(args));
    std::vector<Axes<Relative>> vertices = QTRY(collect_polygon_vertices(args));
    PolygonElem e;
    set_if(e.fill, std::move(read.fill));
    set_if(e.fill_rule, read.fill_rule);
    set_if(e.stroke, std::move(read.stroke));
    // Assigned without set_if, because the list exists even when no vertex was passed. It is then
    // empty.
    e.vertices = SharedVector<Axes<Relative>>(std::span<const Axes<Relative>>(vertices));
    return make_content(std::move(e));
}

// Vertices are no part of the set rule, so any positional arguments stay behind in `args`.
DiagResult<Styles> PolygonElem::set(PassContext&, Arguments& args) {
    OutlineArgs read = QTRY(read_outline_args(args));
    Styles styles;
    push_if<PolygonElem, kPolygonFill>(styles, std::move(read.fill));
    push_if<PolygonElem, kPolygonFillRule>(styles, read.fill_rule);
    push_if<PolygonElem, kPolygonStroke>(styles, std::move(read.stroke));
    return styles;
}

// Builds a new scope on each call, with `regular` as the one function added to the empty member
// scope.
Scope PolygonElem::scope() {
    Scope scope = empty_member_scope();
    scope_define_native_func(scope, polygon_regular_record());
    return scope;
}

// Works like line_stroke, but on a StrokeOption, which can also be auto or none. That is why it
// needs the shape fold instead of the plain fold of stroke fields.
StrokeOption polygon_stroke(const PolygonElem& polygon, const StyleChain& styles) {
    StrokeOption outer = style_get<PolygonElem, kPolygonStroke>(styles);
    if (!polygon.stroke.is_set()) return outer;
    return fold_shape_stroke(polygon.stroke.get(), std::move(outer));
}

// --- polygon.regular --------------------------------------------------------------

namespace {

// The smaller of two lengths where they are ordered; where they are not (one
// has an em part, the other an absolute one), the candidate.
Length ordered_min(Length current, Length candidate) {
    // The order is empty when the two cannot be compared, so it is tested before it is read. Equal
    // lengths also give the candidate.
    auto order = compare_lengths(current, candidate);
    return order && *order < 0 ? current : candidate;
}

DiagResult<Value> regular_entry(PassContext&, const Context&, Arguments& args) {
    // Empties the caller's argument list but leaves its span there. The function needs a list of
    // its own because finish_arguments consumes one.
    Arguments own = std::exchange(args, Arguments::from_items(args.span, {}));
    // Copied now because `own` is moved away below, while the span is still needed for the error
    // and for the finished content.
    const NodeSpan span = own.span;
    auto fill = QTRY(take_named<Castable<std::optional<Paint>>>(own, "fill"));
    auto stroke = QTRY(take_named<Castable<StrokeOption>>(own, "stroke"));
    auto size = QTRY(take_named<Castable<Length>>(own, "size"));
    // Read together with its span, so that a bad count is reported at that argument and not at the
    // whole call.
    auto count = QTRY(take_named<Spanned<Castable<uint64_t>>>(own, "vertices"));
    // Has to follow the four reads above, since whatever is still in `own` at this point is an
    // argument that none of them took.
    QTRY(finish_arguments(std::move(own)));

    // The size is a diameter and is halved here: 30pt gives a radius of 15pt, and a call without
    // `size` gives 0.5em.
    const Length radius = size.value_or(Length::ems(1.0)) * 0.5;
    const uint64_t n = count ? count->value : 3;
    auto points = regular_polygon_vertices(radius, n, Length(), Length());
    if (!points) return error_at_span(count ? count->span : span, std::move(points).error());

    // Shift the outline so that it touches both axes.
    Length min_x = radius, min_y = radius;
    for (const Axes<Relative>& p : *points) {
        min_x = ordered_min(min_x, p.x.length);
        min_y = ordered_min(min_y, p.y.length);
    }
    auto vertices = SharedVector<Axes<Relative>>::with_capacity(points->size());
    // With a smallest x of -13pt, a vertex at -13pt moves to 0pt and one at 13pt moves to 26pt.
    // Only the length part of a coordinate is read, so a ratio part would be dropped.
    for (const Axes<Relative>& p : *points)
        vertices.push_back(
            {Relative::from_length(p.x.length - min_x), Relative::from_length(p.y.length - min_y)});

    PolygonElem e;
    set_if(e.fill, std::move(fill));
    set_if(e.stroke, std::move(stroke));
    e.vertices = std::move(vertices);
    return Value(make_content(std::move(e)).spanned(span));
}

// Built on the first call and kept for the life of the program, so the reference stays valid. The
// defaults listed here only describe the function: regular_entry has its own fallbacks of 1em and
// 3, and the two places must be changed together.
const std::vector<ParameterInfo>& regular_params() {
    static const std::vector<ParameterInfo> params{
        optional_named("fill", "How to fill the polygon. See the general polygon's `fill`.",
                       Castable<std::optional<Paint>>::input()),
        optional_named("stroke", "How to stroke the polygon. See the general polygon's `stroke`.",
                       stroke_option_input()),
        ParameterInfo{.name = "size",
                      .docs = "The diameter of the circumcircle of the regular polygon.",
                      .input = AcceptedInput::of_type(NativeTypeId::length),
                      .default_value = [] { return Value(Length::ems(1.0)); },
                      .named = true},
        ParameterInfo{.name = "vertices",
                      .docs = "The number of vertices in the polygon.",
                      .input = AcceptedInput::of_type(NativeTypeId::int_),
                      .default_value = [] { return Value(int64_t(3)); },
                      .named = true},
    };
    return params;
}

// Stores the address of regular_params instead of its result, which lets the record be a constant
// while the list is built on demand.
constexpr NativeFuncRecord regular_record_value{
    .name = "regular",
    .title = "Regular Polygon",
    .docs =
        "A regular polygon, defined by its size and number of vertices.\n\n"
        "```example\n#polygon.regular(\n  fill: blue.lighten(80%),\n  stroke: blue,\n"
        "  size: 30pt,\n  vertices: 3,\n)\n```",
    .call = &regular_entry,
    .params = &regular_params,
    .returns = &returns_type<NativeTypeId::content>,
};

}  // namespace

const NativeFuncRecord& polygon_regular_record() {
    return regular_record_value;
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(LineElem, "angle");
QUOREL_FIELD_READER(LineElem, "end");
QUOREL_FIELD_READER(LineElem, "length");
QUOREL_FIELD_READER(LineElem, "start");
QUOREL_FIELD_READER(PolygonElem, "fill");
QUOREL_FIELD_READER(PolygonElem, "fill-rule");
// The two strokes have a style setter here, where the fields above have readers.
QUOREL_STYLE_SETTER(LineElem, "stroke");
QUOREL_STYLE_SETTER(PolygonElem, "stroke");
}  // namespace quorel
