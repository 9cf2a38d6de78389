// The records, constructors and set rules of the curve's five components,
// the close mode, and the cast that admits components.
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

// --- Close mode ------------------------------------------------------------------

namespace {

// The position of each name is the numeric value of its CloseMode, since close_mode_of casts the
// index to the enum and close_mode_name casts the enum back to an index. Reordering this array
// without the enum would swap the meaning of the two modes without any compile error.
constexpr std::array<std::string_view, 2> kCloseModeNames{"smooth", "straight"};
constexpr std::array<std::string_view, 2> kCloseModeDocs{
    "Closes the curve with a smooth segment that takes into account the\ncontrol point "
    "opposite the start point.",
    "Closes the curve with a straight line.",
};

// Yields nothing both for a value that is no string and for a string outside the table. The
// comparison is exact, so "straight" is found at index 1 while "Straight" is not found.
std::optional<CloseMode> close_mode_of(const Value& value) {
    const auto* text = value.get_if<SharedString>();
    if (!text) return std::nullopt;
    for (std::size_t i = 0; i < kCloseModeNames.size(); ++i)
        if (text->view() == kCloseModeNames[i]) return static_cast<CloseMode>(i);
    return std::nullopt;
}

}  // namespace

// The lookup is unchecked, so the mode must be one of the values the name table covers.
std::string_view close_mode_name(CloseMode mode) {
    return kCloseModeNames[static_cast<std::size_t>(mode)];
}

// The entries are listed by hand rather than looped over, so a new mode has to be added here as
// well as in both arrays.
AcceptedInput Castable<CloseMode>::input() {
    return union_of_accepted_inputs(
        AcceptedInput::of_string(kCloseModeNames[0], kCloseModeDocs[0]),
        AcceptedInput::of_string(kCloseModeNames[1], kCloseModeDocs[1]));
}
// Shares close_mode_of with cast_from_value, so a value that passes this test also casts.
bool Castable<CloseMode>::can_cast(const Value& value) {
    return close_mode_of(value).has_value();
}
// close_mode_of only reads the value, which leaves it whole for the error message.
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
    // Looked up at compile time because push_if takes the field id as a template argument; each of
    // the four instantiations gets the id for its own element.
    constexpr FieldId kRelative = element_field_id<E>("relative");
    Styles styles;
    push_if<E, kRelative>(styles, QTRY(take_named<Castable<bool>>(args, "relative")));
    return styles;
}

}  // namespace

// The positional point is read before `relative`, so when both are bad the error about `start` is
// the one returned. The element becomes content only after both reads have succeeded.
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

// Positional arguments are consumed in the order of these calls: the control first, then the end.
// Swapping the two lines would change what a caller's first argument means.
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

// Three positional reads in a fixed order: control-start, control-end, end. The two controls use
// different cast types, so they do not accept the same set of values.
DiagResult<Content> CurveCubicElem::construct(PassContext&, Arguments& args) {
    CurveCubicElem e;
    e.control_start = QTRY(expect_positional<Castable<CubicControlStart>>(args, "control-start"));
    // The cast target is an optional point, so a given argument may cast to "no point" here,
    // unlike `end`, which has to yield one.
    e.control_end =
        QTRY(expect_positional<Castable<std::optional<CurvePoint>>>(args, "control-end"));
    e.end = QTRY(expect_positional<PointCast>(args, "end"));
    set_if(e.relative, QTRY(take_named<Castable<bool>>(args, "relative")));
    return make_content(std::move(e));
}
DiagResult<Styles> CurveCubicElem::set(PassContext&, Arguments& args) {
    return set_relative<CurveCubicElem>(args);
}

// The mode is read by name only, and no positional argument is taken.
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

// Tests the content against the five element types and stores the matching Kind beside it, so
// users of a CurvePiece can branch on the tag instead of repeating the tests. The content is moved
// only inside the branch that returns, so a failed test leaves it intact for the next one. A new
// component needs its own line here.
HintedMessageResult<CurvePiece> curve_component_from_content(Content content) {
    using Kind = CurvePiece::Kind;
    if (content_is<CurveMoveElem>(content)) return CurvePiece{Kind::Move, std::move(content)};
    if (content_is<CurveLineElem>(content)) return CurvePiece{Kind::Line, std::move(content)};
    if (content_is<CurveQuadElem>(content)) return CurvePiece{Kind::Quad, std::move(content)};
    if (content_is<CurveCubicElem>(content)) return CurvePiece{Kind::Cubic, std::move(content)};
    if (content_is<CurveCloseElem>(content)) return CurvePiece{Kind::Close, std::move(content)};
    return std::unexpected(hinted_message_from_text(SharedString("expecting a curve element")));
}

// Works in two stages with different errors. Values other than none, symbols, strings and content
// are refused at once with a type error that names content. The rest are converted to content and
// then judged by curve_component_from_content, so plain content that is no component gets
// "expecting a curve element" instead.
HintedMessageResult<CurvePiece> cast_curve_piece(Value value) {
    if (!value.is<NoneValue>() && !value.is<Symbol>() && !value.is<SharedString>() &&
        !value.is<Content>())
        return std::unexpected(
            describe_cast_error(AcceptedInput::of_type(NativeTypeId::content), value));
    // A conversion failure carries its own text, which is wrapped as a hinted message to fit this
    // function's result type.
    auto content = content_from_value(value);
    if (!content) return std::unexpected(hinted_message_from_text(std::move(content).error()));
    return curve_component_from_content(std::move(*content));
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(CurveCloseElem, "mode");
QUOREL_FIELD_READER(CurveCubicElem, "relative");
QUOREL_FIELD_READER(CurveLineElem, "relative");
QUOREL_FIELD_READER(CurveMoveElem, "relative");
QUOREL_FIELD_READER(CurveQuadElem, "relative");
}  // namespace quorel
