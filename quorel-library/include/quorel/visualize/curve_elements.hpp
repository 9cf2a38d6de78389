#pragma once
// The free-form outlines of the visualize library: `curve` with its five
// components (`curve.move`, `curve.line`, `curve.quad`, `curve.cubic`,
// `curve.close`), and the older vertex-list `path`. These are the records,
// constructors and set rules; layout turns them into frame curves.
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/utils/shared_vector.hpp"
#include "quorel/visualize/paint.hpp"
#include "quorel/visualize/shape.hpp"
#include "quorel/visualize/shape_args.hpp"

namespace quorel {

struct StyleChain;

// How `curve.close` closes a component.
enum class CloseMode : uint8_t { Smooth = 0, Straight = 1 };

// "smooth", "straight".
std::string_view close_mode_name(CloseMode mode);

template <>
struct Castable<CloseMode> {
    using Output = CloseMode;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<CloseMode> cast_from_value(Value value);
    static Value into_value(CloseMode value);
};

// A point: two relative lengths.
using CurvePoint = Axes<Relative>;
// The control point of a quadratic segment: auto (mirrored), none (on the
// end) or a point. Cast errors list "array, none, or auto".
using QuadControl = Smart<std::optional<CurvePoint>>;
// The first control point of a cubic segment: auto (mirrored), none (on the
// start) or a point. Cast errors list "array, auto, or none".
using CubicControlStart = std::optional<Smart<CurvePoint>>;

struct CurveMoveElem {
    static constexpr ElementInfo info{"move", "Curve Move",
                                      "Starts a new component of the curve at a point, without "
                                      "drawing.",
                                      "CurveMove"};
    CurvePoint start;
    Settable<bool> relative;

    static constexpr auto fields() {
        return std::tuple{
            field<&CurveMoveElem::start>("start", "The point where the new component starts.",
                                         field_flag::positional | field_flag::required),
            field<&CurveMoveElem::relative>(
                "relative", "Whether the point is an offset from where the pen stands.",
                field_flag::settable, [] { return false; })};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

struct CurveLineElem {
    static constexpr ElementInfo info{"line", "Curve Line",
                                      "A straight segment from the pen to a point.", "CurveLine"};
    CurvePoint end;
    Settable<bool> relative;

    static constexpr auto fields() {
        return std::tuple{
            field<&CurveLineElem::end>("end", "The point where the segment ends.",
                                       field_flag::positional | field_flag::required),
            field<&CurveLineElem::relative>(
                "relative", "Whether the point is an offset from where the pen stands.",
                field_flag::settable, [] { return false; })};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

struct CurveQuadElem {
    static constexpr ElementInfo info{"quad", "Curve Quadratic Segment",
                                      "A quadratic Bézier segment from the pen to a point.",
                                      "CurveQuad"};
    QuadControl control;
    CurvePoint end;
    Settable<bool> relative;

    static constexpr auto fields() {
        return std::tuple{
            field<&CurveQuadElem::control>(
                "control",
                "The control point: none makes the segment straight, auto mirrors the control "
                "point of a preceding quadratic segment.",
                field_flag::positional | field_flag::required),
            field<&CurveQuadElem::end>("end", "The point where the segment ends.",
                                       field_flag::positional | field_flag::required),
            field<&CurveQuadElem::relative>(
                "relative", "Whether the points are offsets from where the pen stands.",
                field_flag::settable, [] { return false; })};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

struct CurveCubicElem {
    static constexpr ElementInfo info{"cubic", "Curve Cubic Segment",
                                      "A cubic Bézier segment from the pen to a point.",
                                      "CurveCubic"};
    CubicControlStart control_start;
    std::optional<CurvePoint> control_end;
    CurvePoint end;
    Settable<bool> relative;

    static constexpr auto fields() {
        return std::tuple{
            field<&CurveCubicElem::control_start>(
                "control-start",
                "The first control point: none puts it on the pen, auto mirrors the last control "
                "point of a preceding cubic segment about the pen.",
                field_flag::positional | field_flag::required),
            field<&CurveCubicElem::control_end>(
                "control-end", "The second control point: none puts it on the end.",
                field_flag::positional | field_flag::required),
            field<&CurveCubicElem::end>("end", "The point where the segment ends.",
                                        field_flag::positional | field_flag::required),
            field<&CurveCubicElem::relative>(
                "relative", "Whether the points are offsets from where the pen stands.",
                field_flag::settable, [] { return false; })};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

struct CurveCloseElem {
    static constexpr ElementInfo info{
        "close", "Curve Close", "Draws back to where the current component began.", "CurveClose"};
    Settable<CloseMode> mode;

    static constexpr auto fields() {
        return std::tuple{field<&CurveCloseElem::mode>(
            "mode", "How to close: with a smooth segment or a straight line.", field_flag::settable,
            [] { return CloseMode::Smooth; })};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// One component of a curve: its kind and the component element.
struct CurvePiece {
    enum class Kind : uint8_t { Move, Line, Quad, Cubic, Close };
    Kind kind = Kind::Move;
    Content element;
};

// A curve component from content: one of the five component elements, else
// "expecting a curve element".
HintedMessageResult<CurvePiece> curve_component_from_content(Content content);
// None, a symbol, a string or content made content, then a component.
HintedMessageResult<CurvePiece> cast_curve_piece(Value value);

struct CurveElem {
    static constexpr ElementInfo info{
        "curve", "Curve",
        "An outline drawn by a pen: moves, straight lines and quadratic and cubic Bézier "
        "segments, optionally closed, filled and stroked. Its bounding box is the tightest "
        "rectangle holding every segment and the point (0pt, 0pt).",
        "CurveElem"};
    Settable<std::optional<Paint>> fill;
    Settable<FillRuleMode> fill_rule;
    Settable<StrokeOption> stroke;
    SharedVector<CurvePiece> components;

    static constexpr auto fields() {
        return std::tuple{
            field<&CurveElem::fill>("fill",
                                    "How to fill the curve. Setting a fill removes the default "
                                    "stroke.",
                                    field_flag::settable, [] { return std::optional<Paint>(); }),
            field<&CurveElem::fill_rule>("fill-rule",
                                         "The rule that decides which parts of a "
                                         "self-intersecting curve are inside.",
                                         field_flag::settable,
                                         [] { return FillRuleMode::NonZero; }),
            field<&CurveElem::stroke>("stroke",
                                      "How to stroke the curve: auto gives a black stroke of 1pt "
                                      "when there is no fill, none gives no stroke.",
                                      field_flag::settable,
                                      [] { return StrokeOption::automatic(); }),
            field<&CurveElem::components>(
                "components", "The components of the curve, in drawing order.",
                field_flag::positional | field_flag::variadic | field_flag::required)};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static Scope scope();
    static const ElementRecord& record();
};

// One vertex of a path, as written: a point, a point with one control point
// (mirrored for the outgoing curve), or a point with both control points.
// Control points are relative to their vertex.
struct PathVertexInput {
    enum class Kind : uint8_t { Vertex, MirroredControlPoint, AllControlPoints };
    Kind kind = Kind::Vertex;
    CurvePoint vertex;
    CurvePoint control_in;   // set for the two control-point forms
    CurvePoint control_out;  // set for the three-point form

    // The control offsets of the curves into and out of the vertex.
    CurvePoint incoming() const;
    CurvePoint outgoing() const;
};

// An array of one point, of two points (vertex, control), of two relative
// lengths (a plain point) or of three points.
HintedMessageResult<PathVertexInput> cast_path_vertex(Value value);
Value path_vertex_into_value(const PathVertexInput& vertex);

struct PathElem {
    static constexpr ElementInfo info{
        "path", "Path",
        "A path through a list of points, connected by Bézier curves. Superseded by `curve`.",
        "PathElem"};
    Settable<std::optional<Paint>> fill;
    Settable<FillRuleMode> fill_rule;
    Settable<StrokeOption> stroke;
    Settable<bool> closed;
    SharedVector<PathVertexInput> vertices;

    static constexpr auto fields() {
        return std::tuple{
            field<&PathElem::fill>("fill",
                                   "How to fill the path. Setting a fill removes the default "
                                   "stroke.",
                                   field_flag::settable, [] { return std::optional<Paint>(); }),
            field<&PathElem::fill_rule>("fill-rule",
                                        "The rule that decides which parts of a "
                                        "self-intersecting path are inside.",
                                        field_flag::settable, [] { return FillRuleMode::NonZero; }),
            field<&PathElem::stroke>("stroke",
                                     "How to stroke the path: auto gives a black stroke of 1pt "
                                     "when there is no fill, none gives no stroke.",
                                     field_flag::settable,
                                     [] { return StrokeOption::automatic(); }),
            field<&PathElem::closed>("closed",
                                     "Whether to close the path with one last curve from the "
                                     "last vertex back to the first.",
                                     field_flag::settable, [] { return false; }),
            field<&PathElem::vertices>(
                "vertices",
                "The vertices: each a point, an array of a point and its control point, or an "
                "array of a point and its incoming and outgoing control points. Control points "
                "are relative to their vertex.",
                field_flag::positional | field_flag::variadic | field_flag::required)};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// "the `path` function is deprecated, use `curve` instead", without a
// removal version.
inline constexpr std::string_view kPathDeprecation =
    "the `path` function is deprecated, use `curve` instead";

// The outline stroke setting of a curve or path, folded through the chain.
StrokeOption curve_stroke(const CurveElem& curve, const StyleChain& styles);
StrokeOption path_stroke(const PathElem& path, const StyleChain& styles);

}  // namespace quorel
