// The records, constructors and set rules of `curve`, its five components
// and `path`, with the casts that admit components and vertices.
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

QUOREL_DEFINE_ELEMENT(CurveMoveElem)
QUOREL_DEFINE_ELEMENT(CurveLineElem)
QUOREL_DEFINE_ELEMENT(CurveQuadElem)
QUOREL_DEFINE_ELEMENT(CurveCubicElem)
QUOREL_DEFINE_ELEMENT(CurveCloseElem)
QUOREL_DEFINE_ELEMENT(CurveElem)
QUOREL_DEFINE_ELEMENT(PathElem)

// --- Close mode ------------------------------------------------------------------

namespace {

constexpr std::array<std::string_view, 2> kCloseModeNames{"smooth", "straight"};
constexpr std::array<std::string_view, 2> kCloseModeDocs{
    "Closes the curve with a smooth segment that takes into account the\ncontrol point "
    "opposite the start point.",
    "Closes the curve with a straight line.",
};

std::optional<CloseMode> close_mode_of(const Value& value) {
    const auto* text = value.get_if<SharedString>();
    if (!text) return std::nullopt;
    for (std::size_t i = 0; i < kCloseModeNames.size(); ++i)
        if (text->view() == kCloseModeNames[i]) return static_cast<CloseMode>(i);
    return std::nullopt;
}

}  // namespace

std::string_view close_mode_name(CloseMode mode) {
    return kCloseModeNames[static_cast<std::size_t>(mode)];
}

AcceptedInput Castable<CloseMode>::input() {
    return union_of_accepted_inputs(
        AcceptedInput::of_string(kCloseModeNames[0], kCloseModeDocs[0]),
        AcceptedInput::of_string(kCloseModeNames[1], kCloseModeDocs[1]));
}
bool Castable<CloseMode>::can_cast(const Value& value) {
    return close_mode_of(value).has_value();
}
HintedMessageResult<CloseMode> Castable<CloseMode>::cast_from_value(Value value) {
    if (auto mode = close_mode_of(value)) return *mode;
    return std::unexpected(describe_cast_error(input(), value));
}
Value Castable<CloseMode>::into_value(CloseMode value) {
    return Value(SharedString(close_mode_name(value)));
}

// --- Components --------------------------------------------------------------------

namespace {

using shape_args::push_if;
using shape_args::set_if;

using PointCast = Castable<CurvePoint>;

// `relative` of the four drawing components: the only field a set rule takes.
template <class E>
DiagResult<Styles> set_relative(Arguments& args) {
    constexpr FieldId kRelative = element_field_id<E>("relative");
    Styles styles;
    push_if<E, kRelative>(styles, QTRY(take_named<Castable<bool>>(args, "relative")));
    return styles;
}

// Every positional argument cast by `cast`; all failures report together.
template <class T, HintedMessageResult<T> (*Cast)(Value)>
struct EveryValueCast {
    using Output = T;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<T> cast_from_value(Value value) { return Cast(std::move(value)); }
};

using PieceCast = EveryValueCast<CurvePiece, cast_curve_piece>;
using VertexCast = EveryValueCast<PathVertexInput, cast_path_vertex>;

}  // namespace

DiagResult<Content> CurveMoveElem::construct(PassContext&, Arguments& args) {
    CurveMoveElem e;
    e.start = QTRY(expect_positional<PointCast>(args, "start"));
    set_if(e.relative, QTRY(take_named<Castable<bool>>(args, "relative")));
    return make_content(std::move(e));
}
DiagResult<Styles> CurveMoveElem::set(PassContext&, Arguments& args) {
    return set_relative<CurveMoveElem>(args);
}

DiagResult<Content> CurveLineElem::construct(PassContext&, Arguments& args) {
    CurveLineElem e;
    e.end = QTRY(expect_positional<PointCast>(args, "end"));
    set_if(e.relative, QTRY(take_named<Castable<bool>>(args, "relative")));
    return make_content(std::move(e));
}
DiagResult<Styles> CurveLineElem::set(PassContext&, Arguments& args) {
    return set_relative<CurveLineElem>(args);
}

DiagResult<Content> CurveQuadElem::construct(PassContext&, Arguments& args) {
    CurveQuadElem e;
    e.control = QTRY(expect_positional<Castable<QuadControl>>(args, "control"));
    e.end = QTRY(expect_positional<PointCast>(args, "end"));
    set_if(e.relative, QTRY(take_named<Castable<bool>>(args, "relative")));
    return make_content(std::move(e));
}
DiagResult<Styles> CurveQuadElem::set(PassContext&, Arguments& args) {
    return set_relative<CurveQuadElem>(args);
}

DiagResult<Content> CurveCubicElem::construct(PassContext&, Arguments& args) {
    CurveCubicElem e;
    e.control_start = QTRY(expect_positional<Castable<CubicControlStart>>(args, "control-start"));
    e.control_end =
        QTRY(expect_positional<Castable<std::optional<CurvePoint>>>(args, "control-end"));
    e.end = QTRY(expect_positional<PointCast>(args, "end"));
    set_if(e.relative, QTRY(take_named<Castable<bool>>(args, "relative")));
    return make_content(std::move(e));
}
DiagResult<Styles> CurveCubicElem::set(PassContext&, Arguments& args) {
    return set_relative<CurveCubicElem>(args);
}

DiagResult<Content> CurveCloseElem::construct(PassContext&, Arguments& args) {
    CurveCloseElem e;
    set_if(e.mode, QTRY(take_named<Castable<CloseMode>>(args, "mode")));
    return make_content(std::move(e));
}
DiagResult<Styles> CurveCloseElem::set(PassContext&, Arguments& args) {
    constexpr FieldId kMode = element_field_id<CurveCloseElem>("mode");
    Styles styles;
    push_if<CurveCloseElem, kMode>(styles, QTRY(take_named<Castable<CloseMode>>(args, "mode")));
    return styles;
}

HintedMessageResult<CurvePiece> curve_component_from_content(Content content) {
    using Kind = CurvePiece::Kind;
    if (content_is<CurveMoveElem>(content)) return CurvePiece{Kind::Move, std::move(content)};
    if (content_is<CurveLineElem>(content)) return CurvePiece{Kind::Line, std::move(content)};
    if (content_is<CurveQuadElem>(content)) return CurvePiece{Kind::Quad, std::move(content)};
    if (content_is<CurveCubicElem>(content)) return CurvePiece{Kind::Cubic, std::move(content)};
    if (content_is<CurveCloseElem>(content)) return CurvePiece{Kind::Close, std::move(content)};
    return std::unexpected(hinted_message_from_text(SharedString("expecting a curve element")));
}

HintedMessageResult<CurvePiece> cast_curve_piece(Value value) {
    if (!value.is<NoneValue>() && !value.is<Symbol>() && !value.is<SharedString>() &&
        !value.is<Content>())
        return std::unexpected(
            describe_cast_error(AcceptedInput::of_type(NativeTypeId::content), value));
    auto content = content_from_value(value);
    if (!content) return std::unexpected(hinted_message_from_text(std::move(content).error()));
    return curve_component_from_content(std::move(*content));
}

// --- Curve ------------------------------------------------------------------------

namespace {

template <class E>
void set_outline(E& e, OutlineArgs read) {
    set_if(e.fill, std::move(read.fill));
    set_if(e.fill_rule, read.fill_rule);
    set_if(e.stroke, std::move(read.stroke));
}

template <class E>
void push_outline(Styles& styles, OutlineArgs read) {
    push_if<E, element_field_id<E>("fill")>(styles, std::move(read.fill));
    push_if<E, element_field_id<E>("fill-rule")>(styles, read.fill_rule);
    push_if<E, element_field_id<E>("stroke")>(styles, std::move(read.stroke));
}

template <class E>
StrokeOption outline_stroke(const E& e, const StyleChain& styles) {
    StrokeOption outer = style_get<E, element_field_id<E>("stroke")>(styles);
    if (!e.stroke.is_set()) return outer;
    return fold_shape_stroke(e.stroke.get(), std::move(outer));
}

}  // namespace

DiagResult<Content> CurveElem::construct(PassContext&, Arguments& args) {
    OutlineArgs read = QTRY(read_outline_args(args));
    auto pieces = QTRY(take_all_positional<PieceCast>(args));
    CurveElem e;
    set_outline(e, std::move(read));
    e.components = SharedVector<CurvePiece>(std::span<const CurvePiece>(pieces));
    return make_content(std::move(e));
}

DiagResult<Styles> CurveElem::set(PassContext&, Arguments& args) {
    Styles styles;
    push_outline<CurveElem>(styles, QTRY(read_outline_args(args)));
    return styles;
}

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

StrokeOption curve_stroke(const CurveElem& curve, const StyleChain& styles) {
    return outline_stroke(curve, styles);
}

// --- Path -------------------------------------------------------------------------

CurvePoint PathVertexInput::incoming() const {
    return kind == Kind::Vertex ? CurvePoint{} : control_in;
}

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
                out.vertex = QTRY(PointCast::cast_from_value(value));
                return out;
            }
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
QUOREL_FIELD_READER(CurveCloseElem, "mode");
QUOREL_FIELD_READER(CurveCubicElem, "relative");
QUOREL_FIELD_READER(CurveElem, "fill");
QUOREL_FIELD_READER(CurveElem, "fill-rule");
QUOREL_FIELD_READER(CurveLineElem, "relative");
QUOREL_FIELD_READER(CurveMoveElem, "relative");
QUOREL_FIELD_READER(CurveQuadElem, "relative");
QUOREL_FIELD_READER(PathElem, "closed");
QUOREL_FIELD_READER(PathElem, "fill");
QUOREL_FIELD_READER(PathElem, "fill-rule");
}  // namespace quorel
