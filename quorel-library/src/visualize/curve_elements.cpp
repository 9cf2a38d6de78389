// The records, constructors and set rules of `curve` and `path`, with the
// cast that admits vertices. Its five components are in
// curve_components.cpp.
#include "quorel/visualize/curve_elements.hpp"

#include <array>
#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/visualize/curve_field_types.hpp"
#include "quorel/visualize/shape_stroke.hpp"
#include "visualize/shape_args.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(CurveElem)
QUOREL_DEFINE_ELEMENT(PathElem)

// --- Casts of the curve's and path's arguments -------------------------------------

namespace {

using shape_args::push_if;
using shape_args::set_if;

using PointCast = Castable<CurvePoint>;

// Every positional argument cast by `cast`; all failures report together.
template <class T, HintedMessageResult<T> (*Cast)(Value)>
struct EveryValueCast {
    using Output = T;
    // Says yes to each value so that an unsuitable one still reaches Cast, which gives the precise
    // reason for the failure. A stricter answer here would decide the matter before Cast could
    // report it.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<T> cast_from_value(Value value) { return Cast(std::move(value)); }
};

using PieceCast = EveryValueCast<CurvePiece, cast_curve_piece>;
using VertexCast = EveryValueCast<PathVertexInput, cast_path_vertex>;

}  // namespace

// --- Curve ------------------------------------------------------------------------

namespace {

// Serves both the curve and the path, which is why it is a template: E needs members named fill,
// fill_rule and stroke. `read` is taken by value so its fill and stroke can be moved out.
template <class E>
void set_outline(E& e, OutlineArgs read) {
    set_if(e.fill, std::move(read.fill));
    set_if(e.fill_rule, read.fill_rule);
    set_if(e.stroke, std::move(read.stroke));
}

// The set rule counterpart of set_outline: the same three arguments become style entries keyed by
// E's own field ids, so a rule for curves does not address paths. E must have fields with these
// exact names.
template <class E>
void push_outline(Styles& styles, OutlineArgs read) {
    push_if<E, element_field_id<E>("fill")>(styles, std::move(read.fill));
    push_if<E, element_field_id<E>("fill-rule")>(styles, read.fill_rule);
    push_if<E, element_field_id<E>("stroke")>(styles, std::move(read.stroke));
}

// Combines two sources of stroke. The style chain supplies the outer one; a stroke set on the
// element is folded with it rather than simply replacing it, so the styles still take part in the
// result.
template <class E>
StrokeOption outline_stroke(const E& e, const StyleChain& styles) {
    StrokeOption outer = style_get<E, element_field_id<E>("stroke")>(styles);
    // With nothing set on the element there is nothing to fold, and the styled stroke is the
    // answer.
    if (!e.stroke.is_set()) return outer;
    return fold_shape_stroke(e.stroke.get(), std::move(outer));
}

}  // namespace

// The outline arguments are read before the positional pieces, and a failure in either returns
// before an element exists.
DiagResult<Content> CurveElem::construct(PassContext&, Arguments& args) {
    OutlineArgs read = QTRY(read_outline_args(args));
    auto pieces = QTRY(take_all_positional<PieceCast>(args));
    CurveElem e;
    set_outline(e, std::move(read));
    // The span is over const pieces, so they are copied into the shared vector and not moved.
    e.components = SharedVector<CurvePiece>(std::span<const CurvePiece>(pieces));
    return make_content(std::move(e));
}

// Reads only the outline arguments; the components cannot be given through a set rule.
DiagResult<Styles> CurveElem::set(PassContext&, Arguments& args) {
    Styles styles;
    push_outline<CurveElem>(styles, QTRY(read_outline_args(args)));
    return styles;
}

// Makes the five component constructors reachable as members of the curve function, under short
// names such as "move". Each entry wraps the address of the component's element record, so the
// records have to outlive the scope.
Scope CurveElem::scope() {
    Scope scope = empty_member_scope();
    auto bind = [&](std::string_view name, const ElementRecord& record) {
        scope_define_value(scope, name,
                           Value(Function{FunctionRepr(&record), NodeSpan::detached()}));
    };
    bind("move", CurveMoveElem::record());
    bind("line", CurveLineElem::record());
    bind("quad", CurveQuadElem::record());
    bind("cubic", CurveCubicElem::record());
    bind("close", CurveCloseElem::record());
    return scope;
}

// Gives other files access to the template above, which is local to this one.
StrokeOption curve_stroke(const CurveElem& curve, const StyleChain& styles) {
    return outline_stroke(curve, styles);
}

// --- Path -------------------------------------------------------------------------

CurvePoint PathVertexInput::incoming() const {
    // A plain vertex has no handle, shown as a zero point. Both other kinds store the incoming
    // handle as given.
    return kind == Kind::Vertex ? CurvePoint{} : control_in;
}

// Mirroring by negation works because handles are offsets from the vertex, not absolute positions.
// An incoming handle of (10pt, -5pt) gives an outgoing one of (-10pt, 5pt), on the opposite side
// at the same distance.
CurvePoint PathVertexInput::outgoing() const {
    switch (kind) {
        case Kind::Vertex:
            return CurvePoint{};
        case Kind::MirroredControlPoint:
            return CurvePoint{-control_in.x, -control_in.y};
        case Kind::AllControlPoints:
            break;
    }
    return control_out;
}

// The number of items decides the kind, with one ambiguity at two: (10pt, 20pt) is a single point,
// while ((0pt, 0pt), (5pt, 5pt)) is a vertex with a mirrored handle. An empty array, or one with
// more than three items, ends in the default case. `array` and `items` refer into `value`, so it
// must not be moved from while they are in use.
HintedMessageResult<PathVertexInput> cast_path_vertex(Value value) {
    using Kind = PathVertexInput::Kind;
    const Array* array = value.get_if<Array>();
    if (!array)
        return std::unexpected(
            describe_cast_error(AcceptedInput::of_type(NativeTypeId::array), value));
    const auto& items = array->items();
    PathVertexInput out;
    switch (items.size()) {
        case 1:
            out.vertex = QTRY(PointCast::cast_from_value(items[0]));
            return out;
        case 2:
            // Two coordinates, unless the first item is itself a point.
            if (!items[0].is<Array>()) {
                // Casts the whole array, because here its two items are the coordinates of one
                // point.
                out.vertex = QTRY(PointCast::cast_from_value(value));
                return out;
            }
            // The kind is set before the casts, which is harmless since a failed cast returns an
            // error and drops `out`.
            out.kind = Kind::MirroredControlPoint;
            out.vertex = QTRY(PointCast::cast_from_value(items[0]));
            out.control_in = QTRY(PointCast::cast_from_value(items[1]));
            return out;
        case 3:
            out.kind = Kind::AllControlPoints;
            out.vertex = QTRY(PointCast::cast_from_value(items[0]));
            out.control_in = QTRY(PointCast::cast_from_value(items[1]));
            out.control_out = QTRY(PointCast::cast_from_value(items[2]));
            return out;
        default:
            return std::unexpected(
                hinted_message_from_text(SharedString("path vertex must have 1, 2, or 3 points")));
    }
}

// Mirrors cast_path_vertex, but a plain vertex comes out as the bare point. One written as a
// single-item array therefore loses that extra layer on the way through. For a mirrored vertex
// only the stored handle is written, as the outgoing one can be derived from it.
Value path_vertex_into_value(const PathVertexInput& vertex) {
    using Kind = PathVertexInput::Kind;
    Value point = PointCast::into_value(vertex.vertex);
    if (vertex.kind == Kind::Vertex) return point;
    auto items = SharedVector<Value>::with_capacity(3);
    items.push_back(std::move(point));
    items.push_back(PointCast::into_value(vertex.control_in));
    if (vertex.kind == Kind::AllControlPoints)
        items.push_back(PointCast::into_value(vertex.control_out));
    return Value(Array::from_items(std::move(items)));
}

namespace {

constexpr FieldId kPathClosed = element_field_id<PathElem>("closed");

}  // namespace

// Named arguments are read first, then the remaining positional ones are taken as vertices. As
// with the curve, no element is built unless all the reads succeed.
DiagResult<Content> PathElem::construct(PassContext&, Arguments& args) {
    OutlineArgs read = QTRY(read_outline_args(args));
    auto closed = QTRY(take_named<Castable<bool>>(args, "closed"));
    auto vertices = QTRY(take_all_positional<VertexCast>(args));
    PathElem e;
    set_outline(e, std::move(read));
    set_if(e.closed, closed);
    e.vertices = SharedVector<PathVertexInput>(std::span<const PathVertexInput>(vertices));
    return make_content(std::move(e));
}

// Adds `closed` to the shared outline fields; the vertices have no place in a set rule.
DiagResult<Styles> PathElem::set(PassContext&, Arguments& args) {
    Styles styles;
    push_outline<PathElem>(styles, QTRY(read_outline_args(args)));
    push_if<PathElem, kPathClosed>(styles, QTRY(take_named<Castable<bool>>(args, "closed")));
    return styles;
}

StrokeOption path_stroke(const PathElem& path, const StyleChain& styles) {
    return outline_stroke(path, styles);
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(CurveElem, "fill");
QUOREL_FIELD_READER(CurveElem, "fill-rule");
QUOREL_FIELD_READER(PathElem, "closed");
QUOREL_FIELD_READER(PathElem, "fill");
QUOREL_FIELD_READER(PathElem, "fill-rule");
}  // namespace quorel
