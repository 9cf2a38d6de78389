/*
 * Pairs the stored members of each shape element with a compile-time table that ties every stored
 * field to a name, documentation, flags and, where it may be left out, a default. The shapes with
 * a body take their tables from two templates: rect and square share one, ellipse and circle the
 * other, and square and circle put one extra parameter in front that has no member behind it.
 * construct and set both start from the call's arguments and give content or styles. The stroke
 * functions at the end combine settings from several style levels before layout draws with them.
 */
#pragma once
// The shape elements of the visualize library: line, polygon and the closed
// shapes that may hold a body (rect, square, ellipse, circle). Their layout routines live with
// layout; these are the records, constructors, set rules and the typed readers layout uses for the
// fields that fold.
#include <optional>
#include <tuple>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/angle.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/layout/spacing.hpp"
#include "quorel/utils/shared_vector.hpp"
#include "quorel/visualize/paint.hpp"
#include "quorel/visualize/shape.hpp"
#include "quorel/visualize/shape_args.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

// The functions below take the chain by reference only, so this declaration is enough for them.
struct StyleChain;

// The far end can be described in two ways, by `end` or by `length` with `angle`. All of them are
// stored independently, so code that reads the element must look at `end` first and turn to the
// other two only when it is none. With nothing set, the defaults describe a 30pt line at angle
// zero from the default start.
struct LineElem {
    static constexpr ElementInfo info{"line", "Line", "A line from one point to another.",
                                      "LineElem"};
    Settable<Axes<Relative>> start;
    // The optional makes none a value of its own, and it is also the default. None means that
    // length and angle decide where the line stops.
    Settable<std::optional<Axes<Relative>>> end;
    Settable<Relative> length;
    Settable<Angle> angle;
    // A plain Stroke, not a StrokeOption: a line cannot be given auto or none as a whole, only
    // parts that are unset. line_stroke fills those from the set rules, so a line with a 2pt
    // thickness under a set rule with red paint gets a stroke that is both 2pt and red.
    Settable<Stroke> stroke;

    // The member pointer is a template argument, so the entries have different types and need a
    // tuple, not an array. Defaults are passed as lambdas that build the value, not as values,
    // which lets the table be constexpr even for a field type that could not be.
    static constexpr auto fields() {
        return std::tuple{
            field<&LineElem::start>("start", "The start point of the line.", field_flag::settable,
                                    [] { return Axes<Relative>{}; }),
            field<&LineElem::end>("end",
                                  "The point where the line ends; when given, `length` and "
                                  "`angle` are not used.",
                                  field_flag::settable,
                                  [] { return std::optional<Axes<Relative>>(); }),
            field<&LineElem::length>("length", "The line's length, when no `end` is given.",
                                     field_flag::settable,
                                     [] { return Relative::from_length(Length::pt(30.0)); }),
            field<&LineElem::angle>("angle",
                                    "The angle at which the line points away from the origin; "
                                    "positive angles turn clockwise on the page.",
                                    field_flag::settable, [] { return Angle(); }),
            field<&LineElem::stroke>("stroke",
                                     "How to stroke the line. Parts left unset come from set "
                                     "rules, else a black stroke of 1pt.",
                                     field_flag::settable, [] { return Stroke{}; })};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// The three outline settings have defaults and may come from set rules, but the corners belong to
// one polygon: they are required, have no default and are not settable, which is why `vertices` is
// the one member stored without Settable.
struct PolygonElem {
    static constexpr ElementInfo info{
        "polygon", "Polygon",
        "A closed polygon. The polygon is defined by its corner points and is closed "
        "automatically.",
        "PolygonElem"};
    Settable<std::optional<Paint>> fill;
    Settable<FillRuleMode> fill_rule;
    // Has three states: auto, none and a partial stroke. Auto depends on the fill, so it can only
    // be decided once the fill is known: a polygon with a red fill and an auto stroke gets no
    // outline, while the same polygon without a fill gets the 1pt black one.
    Settable<StrokeOption> stroke;
    // Corners in the order they were written, which is the order the outline follows. The closing
    // edge is implied, so the first corner need not be repeated at the end.
    SharedVector<Axes<Relative>> vertices;

    // The last entry combines three flags: the corners come as positional arguments, any number of
    // them is gathered into the one field, and leaving them out is not covered by a default.
    static constexpr auto fields() {
        return std::tuple{
            field<&PolygonElem::fill>("fill",
                                      "How to fill the polygon. Setting a fill removes the "
                                      "default stroke.",
                                      field_flag::settable, [] { return std::optional<Paint>(); }),
            field<&PolygonElem::fill_rule>("fill-rule",
                                           "The rule that decides which parts of a "
                                           "self-intersecting polygon are inside.",
                                           field_flag::settable,
                                           [] { return FillRuleMode::NonZero; }),
            field<&PolygonElem::stroke>("stroke",
                                        "How to stroke the polygon: auto gives a black stroke "
                                        "of 1pt when there is no fill, none gives no stroke.",
                                        field_flag::settable,
                                        [] { return StrokeOption::automatic(); }),
            field<&PolygonElem::vertices>(
                "vertices",
                "The corners of the polygon, each an array of two relative lengths (x and y).",
                field_flag::positional | field_flag::variadic | field_flag::required)};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    // Polygon is the one element here with a scope of its own, because `polygon.regular` is
    // reached through its name; polygon_regular_record describes that function.
    static Scope scope();
    static const ElementRecord& record();
};

// The per-side outline of a rectangle or square: auto, or each side unset,
// none or a partial stroke.
using RectStroke = Smart<SidesStroke>;

namespace shape_detail {

// The fields a rectangle and a square share, in table order.
template <class E>
constexpr auto rect_fields() {
    // Each entry names a member of E, so both RectElem and SquareElem must have all eight under
    // these names, with types that fit the defaults; a field added here has to be added to both
    // structs or neither table compiles. The body is positional as well as settable, so a call may
    // pass it without a name. Inset starts at 5pt on each side, so a body is padded unless the
    // document says otherwise, while outset starts at its empty default.
    return std::tuple{
        field<&E::width>("width",
                         "The width, relative to the parent container; auto takes it "
                         "from the body or the default size.",
                         field_flag::settable, [] { return Smart<Relative>::automatic(); }),
        field<&E::height>("height",
                          "The height, relative to the parent container; a fraction "
                          "shares the remaining space of the container.",
                          field_flag::settable, [] { return SizeSpec::automatic(); }),
        field<&E::fill>("fill",
                        "How to fill the inside. Setting a fill removes the default "
                        "stroke.",
                        field_flag::settable, [] { return std::optional<Paint>(); }),
        field<&E::stroke>("stroke",
                          "How to stroke the outline: one value for every side, or a "
                          "dictionary with the keys `left`, `top`, `right`, `bottom`, `x`, `y` "
                          "and `rest`. auto gives a black stroke of 1pt when there is no fill.",
                          field_flag::settable, [] { return RectStroke::automatic(); }),
        field<&E::radius>("radius",
                          "How much to round the corners, relative to half the smaller side: one "
                          "value for every corner, or a dictionary of corners.",
                          field_flag::settable, [] { return CornersRel{}; }),
        field<&E::inset>("inset", "How much to pad the body on each side.", field_flag::settable,
                         [] { return SidesRel::splat(Relative::from_length(Length::pt(5.0))); }),
        field<&E::outset>("outset",
                          "How much to expand the drawn shape beyond its size on each side, "
                          "without changing the layout.",
                          field_flag::settable, [] { return SidesRel{}; }),
        field<&E::body>("body", "The content to place inside.",
                        field_flag::positional | field_flag::settable,
                        [] { return std::optional<Content>(); })};
}

// The fields an ellipse and a circle share, in table order.
template <class E>
constexpr auto ellipse_fields() {
    // Differs from the rectangle table in two places: there is no radius, as the outline has no
    // corners, and the stroke is a single StrokeOption, as there are no sides to stroke
    // separately. Inset and outset still go by side. EllipseElem and CircleElem must both have all
    // seven members.
    return std::tuple{
        field<&E::width>("width",
                         "The width, relative to the parent container; auto takes it "
                         "from the body or the default size.",
                         field_flag::settable, [] { return Smart<Relative>::automatic(); }),
        field<&E::height>("height",
                          "The height, relative to the parent container; a fraction "
                          "shares the remaining space of the container.",
                          field_flag::settable, [] { return SizeSpec::automatic(); }),
        field<&E::fill>("fill",
                        "How to fill the inside. Setting a fill removes the default "
                        "stroke.",
                        field_flag::settable, [] { return std::optional<Paint>(); }),
        field<&E::stroke>("stroke",
                          "How to stroke the outline: auto gives a black stroke of 1pt when "
                          "there is no fill, none gives no stroke.",
                          field_flag::settable, [] { return StrokeOption::automatic(); }),
        field<&E::inset>("inset", "How much to pad the body on each side.", field_flag::settable,
                         [] { return SidesRel::splat(Relative::from_length(Length::pt(5.0))); }),
        field<&E::outset>("outset",
                          "How much to expand the drawn shape beyond its size on each side, "
                          "without changing the layout.",
                          field_flag::settable, [] { return SidesRel{}; }),
        field<&E::body>("body", "The content to place inside.",
                        field_flag::positional | field_flag::settable,
                        [] { return std::optional<Content>(); })};
}

}  // namespace shape_detail

// Every member is named by rect_fields, so renaming one here means renaming it in the template and
// in SquareElem too.
struct RectElem {
    static constexpr ElementInfo info{"rect", "Rectangle", "A rectangle with optional content.",
                                      "RectElem"};
    Settable<Smart<Relative>> width;
    // Height has a wider type than width: besides auto and a relative length it can hold a
    // fraction, which takes a share of the space left in the container.
    Settable<SizeSpec> height;
    Settable<std::optional<Paint>> fill;
    // Auto applies to the outline as a whole; in a custom value each side has its own state. An
    // unset side leaves room for an outer level, while none is a setting of its own. When
    // fold_rect_stroke_sides meets an inner value with only the left side set and an outer one
    // with only the top set, the result has both.
    Settable<RectStroke> stroke;
    // Ratios are measured against half the smaller side, not against the width. On a rectangle of
    // 40pt by 20pt that half is 10pt, so 50% rounds a corner by 5pt and 100% by 10pt.
    Settable<CornersRel> radius;
    Settable<SidesRel> inset;
    Settable<SidesRel> outset;
    Settable<std::optional<Content>> body;

    static constexpr auto fields() { return shape_detail::rect_fields<RectElem>(); }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// Stores a rectangle's fields; `size` is read by the constructor and set
// rule only.
struct SquareElem {
    static constexpr ElementInfo info{"square", "Square", "A square with optional content.",
                                      "SquareElem"};
    // These repeat the members of RectElem by name and type because rect_fields is instantiated
    // for this struct as well. Width and height remain separate settable fields, so nothing in the
    // record itself keeps them equal.
    Settable<Smart<Relative>> width;
    Settable<SizeSpec> height;
    Settable<std::optional<Paint>> fill;
    Settable<RectStroke> stroke;
    Settable<CornersRel> radius;
    Settable<SidesRel> inset;
    Settable<SidesRel> outset;
    Settable<std::optional<Content>> body;

    // `size` comes first, followed by the eight shared fields. It is declared with param, which
    // takes no member pointer, so its value survives only as the width and height it sets. It is a
    // length without a ratio: a ratio would be measured against the container's width and height
    // separately, and the two sides could then differ.
    static constexpr auto fields() {
        return std::tuple_cat(
            std::tuple{param<Smart<Length>>(
                "size", "The square's side length; sets both `width` and `height`.",
                [] { return Smart<Length>::automatic(); })},
            shape_detail::rect_fields<SquareElem>());
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// Keeps the width and height of a rectangle but one stroke for the whole outline, so its stroke
// can be auto, none or partial only as a unit.
struct EllipseElem {
    static constexpr ElementInfo info{"ellipse", "Ellipse", "An ellipse with optional content.",
                                      "EllipseElem"};
    Settable<Smart<Relative>> width;
    Settable<SizeSpec> height;
    Settable<std::optional<Paint>> fill;
    Settable<StrokeOption> stroke;
    Settable<SidesRel> inset;
    Settable<SidesRel> outset;
    Settable<std::optional<Content>> body;

    static constexpr auto fields() { return shape_detail::ellipse_fields<EllipseElem>(); }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// Stores an ellipse's fields; `radius` is read by the constructor and set
// rule only.
struct CircleElem {
    static constexpr ElementInfo info{"circle", "Circle", "A circle with optional content.",
                                      "CircleElem"};
    // Stored as two extents, not as a radius, so code that reads the element handles the same
    // fields as for an ellipse.
    Settable<Smart<Relative>> width;
    Settable<SizeSpec> height;
    Settable<std::optional<Paint>> fill;
    Settable<StrokeOption> stroke;
    Settable<SidesRel> inset;
    Settable<SidesRel> outset;
    Settable<std::optional<Content>> body;

    // `radius` is put in front of the seven shared fields and, like the size of a square, has no
    // member to be read back from. A radius of 10pt is stored as a width and a height of 20pt
    // each. Unlike that size it has no auto state.
    static constexpr auto fields() {
        return std::tuple_cat(
            std::tuple{param<Length>("radius",
                                     "The circle's radius; sets `width` and `height` to twice "
                                     "its value.",
                                     [] { return Length(); })},
            shape_detail::ellipse_fields<CircleElem>());
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// Inner over outer: an auto on either level gives the inner value; otherwise
// side by side, a side that only one level sets keeps it and two set sides
// fold as single strokes do.
RectStroke fold_rect_stroke_sides(RectStroke inner, RectStroke outer);

// The `polygon.regular` function.
const NativeFuncRecord& polygon_regular_record();

// The line's stroke: its own parts over every set rule's, over the all-unset
// default.
Stroke line_stroke(const LineElem& line, const StyleChain& styles);
// The outline stroke setting of a polygon, folded through the chain.
StrokeOption polygon_stroke(const PolygonElem& polygon, const StyleChain& styles);

}  // namespace quorel
