// The shape elements' records, constructors and set rules, and
// `polygon.regular`.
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

namespace quorel {

QUOREL_DEFINE_ELEMENT(LineElem)
QUOREL_DEFINE_ELEMENT(PolygonElem)
QUOREL_DEFINE_ELEMENT(RectElem)
QUOREL_DEFINE_ELEMENT(SquareElem)
QUOREL_DEFINE_ELEMENT(EllipseElem)
QUOREL_DEFINE_ELEMENT(CircleElem)

namespace {

template <class T>
void set_if(Settable<T>& field, std::optional<T> value) {
    if (value) field.set(std::move(*value));
}

template <class E, FieldId F, class T>
void push_if(Styles& styles, std::optional<T> value) {
    if (value) push_style<E, F>(styles, std::move(*value));
}

// --- Line ----------------------------------------------------------------------

constexpr FieldId kLineStart = element_field_id<LineElem>("start");
constexpr FieldId kLineEnd = element_field_id<LineElem>("end");
constexpr FieldId kLineLength = element_field_id<LineElem>("length");
constexpr FieldId kLineAngle = element_field_id<LineElem>("angle");
constexpr FieldId kLineStroke = element_field_id<LineElem>("stroke");

struct LineArgs {
    std::optional<Axes<Relative>> start;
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
    Styles styles;
    push_if<LineElem, kLineStart>(styles, std::move(read.start));
    push_if<LineElem, kLineEnd>(styles, std::move(read.end));
    push_if<LineElem, kLineLength>(styles, std::move(read.length));
    push_if<LineElem, kLineAngle>(styles, std::move(read.angle));
    push_if<LineElem, kLineStroke>(styles, std::move(read.stroke));
    return styles;
}

Stroke line_stroke(const LineElem& line, const StyleChain& styles) {
    Stroke outer = style_get<LineElem, kLineStroke>(styles);
    if (!line.stroke.is_set()) return outer;
    return fold_stroke_fields(line.stroke.get(), std::move(outer));
}

DiagResult<Content> PolygonElem::construct(PassContext&, Arguments& args) {
    OutlineArgs read = QTRY(read_outline_args(args));
    std::vector<Axes<Relative>> vertices = QTRY(collect_polygon_vertices(args));
    PolygonElem e;
    set_if(e.fill, std::move(read.fill));
    set_if(e.fill_rule, read.fill_rule);
    set_if(e.stroke, std::move(read.stroke));
    e.vertices = SharedVector<Axes<Relative>>(std::span<const Axes<Relative>>(vertices));
    return make_content(std::move(e));
}

DiagResult<Styles> PolygonElem::set(PassContext&, Arguments& args) {
    OutlineArgs read = QTRY(read_outline_args(args));
    Styles styles;
    push_if<PolygonElem, kPolygonFill>(styles, std::move(read.fill));
    push_if<PolygonElem, kPolygonFillRule>(styles, read.fill_rule);
    push_if<PolygonElem, kPolygonStroke>(styles, std::move(read.stroke));
    return styles;
}

Scope PolygonElem::scope() {
    Scope scope = empty_member_scope();
    scope_define_native_func(scope, polygon_regular_record());
    return scope;
}

StrokeOption polygon_stroke(const PolygonElem& polygon, const StyleChain& styles) {
    StrokeOption outer = style_get<PolygonElem, kPolygonStroke>(styles);
    if (!polygon.stroke.is_set()) return outer;
    return fold_shape_stroke(polygon.stroke.get(), std::move(outer));
}

// --- Rectangle, square, ellipse, circle -----------------------------------------

namespace {

// Reader casts whose conversion is a plain function.
template <class T, HintedMessageResult<T> (*Cast)(Value)>
struct ArgCast {
    using Output = T;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<T> cast_from_value(Value value) { return Cast(std::move(value)); }
};
using HeightArg = ArgCast<SizeSpec, &cast_shape_height>;
using RectStrokeArg = ArgCast<RectStroke, &cast_auto_sides_of_strokes>;
using CornersArg = ArgCast<CornersRel, &cast_corners_of_relative>;
using SidesArg = ArgCast<SidesRel, &cast_sides_of_relative>;
struct BodyArg {
    using Output = std::optional<Content>;
    static bool can_cast(const Value& value) { return is_shape_body(value); }
    static HintedMessageResult<Output> cast_from_value(Value value) {
        return cast_shape_body(std::move(value));
    }
};

template <class E>
using StrokeType = typename decltype(E::stroke)::value_type;
template <class E>
using StrokeArg = std::conditional_t<std::is_same_v<StrokeType<E>, RectStroke>, RectStrokeArg,
                                     Castable<StrokeOption>>;

template <class E>
constexpr bool has_radius = requires(E e) {
    e.radius;
};

// The constructor parameter that gives both width and height, and by what
// factor its length is taken.
template <class E>
constexpr std::string_view size_param() {
    if constexpr (std::is_same_v<E, SquareElem>) return "size";
    if constexpr (std::is_same_v<E, CircleElem>) return "radius";
    return {};
}
template <class E>
constexpr double size_factor = std::is_same_v<E, CircleElem> ? 2.0 : 1.0;

template <class E>
struct ClosedArgs {
    std::optional<Smart<Relative>> width;
    std::optional<SizeSpec> height;
    std::optional<std::optional<Paint>> fill;
    std::optional<StrokeType<E>> stroke;
    std::optional<CornersRel> radius;
    std::optional<SidesRel> inset;
    std::optional<SidesRel> outset;
    std::optional<std::optional<Content>> body;
};

// In field order, the first failing read ending it. A given size (or
// radius) leaves `width` and `height` unread, so that they fail as
// unexpected arguments.
template <class E>
DiagResult<ClosedArgs<E>> read_closed_args(Arguments& args) {
    ClosedArgs<E> out;
    std::optional<Smart<Length>> size;
    if constexpr (!size_param<E>().empty())
        size = QTRY(take_named<Castable<Smart<Length>>>(args, size_param<E>()));
    if (size) {
        if (size->is_auto()) {
            out.width = Smart<Relative>::automatic();
            out.height = SizeSpec::automatic();
        } else {
            // Absolute and em parts each scale.
            Relative side = Relative::from_length(*size->custom * size_factor<E>);
            out.width = Smart<Relative>::of(side);
            out.height = SizeSpec::rel(side);
        }
    } else {
        out.width = QTRY(take_named<Castable<Smart<Relative>>>(args, "width"));
        out.height = QTRY(take_named<HeightArg>(args, "height"));
    }
    out.fill = QTRY(take_named<Castable<std::optional<Paint>>>(args, "fill"));
    out.stroke = QTRY(take_named<StrokeArg<E>>(args, "stroke"));
    if constexpr (has_radius<E>) out.radius = QTRY(take_named<CornersArg>(args, "radius"));
    out.inset = QTRY(take_named<SidesArg>(args, "inset"));
    out.outset = QTRY(take_named<SidesArg>(args, "outset"));
    out.body = QTRY(find_positional<BodyArg>(args));
    return out;
}

template <class E>
DiagResult<Content> construct_closed(Arguments& args) {
    ClosedArgs<E> read = QTRY(read_closed_args<E>(args));
    E e;
    set_if(e.width, std::move(read.width));
    set_if(e.height, std::move(read.height));
    set_if(e.fill, std::move(read.fill));
    set_if(e.stroke, std::move(read.stroke));
    if constexpr (has_radius<E>) set_if(e.radius, std::move(read.radius));
    set_if(e.inset, std::move(read.inset));
    set_if(e.outset, std::move(read.outset));
    set_if(e.body, std::move(read.body));
    return make_content(std::move(e));
}

template <class E>
DiagResult<Styles> set_closed(Arguments& args) {
    ClosedArgs<E> read = QTRY(read_closed_args<E>(args));
    Styles styles;
    push_if<E, element_field_id<E>("width")>(styles, std::move(read.width));
    push_if<E, element_field_id<E>("height")>(styles, std::move(read.height));
    push_if<E, element_field_id<E>("fill")>(styles, std::move(read.fill));
    push_if<E, element_field_id<E>("stroke")>(styles, std::move(read.stroke));
    if constexpr (has_radius<E>)
        push_if<E, element_field_id<E>("radius")>(styles, std::move(read.radius));
    push_if<E, element_field_id<E>("inset")>(styles, std::move(read.inset));
    push_if<E, element_field_id<E>("outset")>(styles, std::move(read.outset));
    push_if<E, element_field_id<E>("body")>(styles, std::move(read.body));
    return styles;
}

}  // namespace

DiagResult<Content> RectElem::construct(PassContext&, Arguments& args) {
    return construct_closed<RectElem>(args);
}
DiagResult<Styles> RectElem::set(PassContext&, Arguments& args) {
    return set_closed<RectElem>(args);
}
DiagResult<Content> SquareElem::construct(PassContext&, Arguments& args) {
    return construct_closed<SquareElem>(args);
}
DiagResult<Styles> SquareElem::set(PassContext&, Arguments& args) {
    return set_closed<SquareElem>(args);
}
DiagResult<Content> EllipseElem::construct(PassContext&, Arguments& args) {
    return construct_closed<EllipseElem>(args);
}
DiagResult<Styles> EllipseElem::set(PassContext&, Arguments& args) {
    return set_closed<EllipseElem>(args);
}
DiagResult<Content> CircleElem::construct(PassContext&, Arguments& args) {
    return construct_closed<CircleElem>(args);
}
DiagResult<Styles> CircleElem::set(PassContext&, Arguments& args) {
    return set_closed<CircleElem>(args);
}

RectStroke fold_rect_stroke_sides(RectStroke inner, RectStroke outer) {
    return StyleFold<RectStroke>::fold(std::move(inner), std::move(outer));
}

// --- polygon.regular --------------------------------------------------------------

namespace {

// The smaller of two lengths where they are ordered; where they are not (one
// has an em part, the other an absolute one), the candidate.
Length ordered_min(Length current, Length candidate) {
    auto order = compare_lengths(current, candidate);
    return order && *order < 0 ? current : candidate;
}

DiagResult<Value> regular_entry(PassContext&, const Context&, Arguments& args) {
    Arguments own = std::exchange(args, Arguments::from_items(args.span, {}));
    const NodeSpan span = own.span;
    auto fill = QTRY(take_named<Castable<std::optional<Paint>>>(own, "fill"));
    auto stroke = QTRY(take_named<Castable<StrokeOption>>(own, "stroke"));
    auto size = QTRY(take_named<Castable<Length>>(own, "size"));
    auto count = QTRY(take_named<Spanned<Castable<uint64_t>>>(own, "vertices"));
    QTRY(finish_arguments(std::move(own)));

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
    for (const Axes<Relative>& p : *points)
        vertices.push_back(
            {Relative::from_length(p.x.length - min_x), Relative::from_length(p.y.length - min_y)});

    PolygonElem e;
    set_if(e.fill, std::move(fill));
    set_if(e.stroke, std::move(stroke));
    e.vertices = std::move(vertices);
    return Value(make_content(std::move(e)).spanned(span));
}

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
QUOREL_FIELD_READER(CircleElem, "body");
QUOREL_FIELD_READER(CircleElem, "fill");
QUOREL_FIELD_READER(CircleElem, "height");
QUOREL_FIELD_READER(CircleElem, "inset");
QUOREL_FIELD_READER(CircleElem, "outset");
QUOREL_FIELD_READER(CircleElem, "width");
QUOREL_FIELD_READER(EllipseElem, "body");
QUOREL_FIELD_READER(EllipseElem, "fill");
QUOREL_FIELD_READER(EllipseElem, "height");
QUOREL_FIELD_READER(EllipseElem, "inset");
QUOREL_FIELD_READER(EllipseElem, "outset");
QUOREL_FIELD_READER(EllipseElem, "width");
QUOREL_FIELD_READER(LineElem, "angle");
QUOREL_FIELD_READER(LineElem, "end");
QUOREL_FIELD_READER(LineElem, "length");
QUOREL_FIELD_READER(LineElem, "start");
QUOREL_FIELD_READER(PolygonElem, "fill");
QUOREL_FIELD_READER(PolygonElem, "fill-rule");
QUOREL_FIELD_READER(RectElem, "body");
QUOREL_FIELD_READER(RectElem, "fill");
QUOREL_FIELD_READER(RectElem, "height");
QUOREL_FIELD_READER(RectElem, "inset");
QUOREL_FIELD_READER(RectElem, "outset");
QUOREL_FIELD_READER(RectElem, "radius");
QUOREL_FIELD_READER(RectElem, "width");
QUOREL_FIELD_READER(SquareElem, "body");
QUOREL_FIELD_READER(SquareElem, "fill");
QUOREL_FIELD_READER(SquareElem, "height");
QUOREL_FIELD_READER(SquareElem, "inset");
QUOREL_FIELD_READER(SquareElem, "outset");
QUOREL_FIELD_READER(SquareElem, "radius");
QUOREL_FIELD_READER(SquareElem, "width");
QUOREL_STYLE_READER(CircleElem, "stroke");
QUOREL_STYLE_READER(EllipseElem, "stroke");
QUOREL_STYLE_READER(RectElem, "stroke");
QUOREL_STYLE_READER(SquareElem, "stroke");
QUOREL_STYLE_SETTER(LineElem, "stroke");
QUOREL_STYLE_SETTER(PolygonElem, "stroke");
}  // namespace quorel
