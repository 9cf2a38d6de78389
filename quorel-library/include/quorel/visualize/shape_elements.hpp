#pragma once
// The shape elements of the visualize library: line and polygon (and the
// closed shapes with bodies). Their layout routines live with layout; these
// are the records, constructors, set rules and the typed readers layout
// uses for the fields that fold.
#include <optional>
#include <tuple>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/angle.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/utils/shared_vector.hpp"
#include "quorel/visualize/paint.hpp"
#include "quorel/visualize/shape.hpp"
#include "quorel/visualize/shape_args.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

struct StyleChain;

struct LineElem {
    static constexpr ElementInfo info{"line", "Line", "A line from one point to another.",
                                      "LineElem"};
    Settable<Axes<Relative>> start;
    Settable<std::optional<Axes<Relative>>> end;
    Settable<Relative> length;
    Settable<Angle> angle;
    Settable<Stroke> stroke;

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

struct PolygonElem {
    static constexpr ElementInfo info{
        "polygon", "Polygon",
        "A closed polygon. The polygon is defined by its corner points and is closed "
        "automatically.",
        "PolygonElem"};
    Settable<std::optional<Paint>> fill;
    Settable<FillRuleMode> fill_rule;
    Settable<StrokeOption> stroke;
    SharedVector<Axes<Relative>> vertices;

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
    static Scope scope();
    static const ElementRecord& record();
};

// The `polygon.regular` function.
const NativeFuncRecord& polygon_regular_record();

// The line's stroke: its own parts over every set rule's, over the all-unset
// default.
Stroke line_stroke(const LineElem& line, const StyleChain& styles);
// The outline stroke setting of a polygon, folded through the chain.
StrokeOption polygon_stroke(const PolygonElem& polygon, const StyleChain& styles);

}  // namespace quorel
