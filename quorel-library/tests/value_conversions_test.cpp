// The shared value conversions and the auto-or casts.
#include "quorel/layout/value_conversions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/visualize/auto_or_casts.hpp"
#include "quorel/visualize/gradient.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {
namespace {

// Folds a cast result into one string, so a single comparison checks both that the cast failed and
// what it said. A success gives "ok", which matches none of the messages expected below. Only the
// first error is read, so the list must not be empty.
template <class T>
std::string error_of(const HintedMessageResult<T>& result) {
    return result ? "ok" : result.error()[0].str();
}

// The stops sit at 0% and 100%. A default-built `relative` leaves that argument out of the printed
// gradient, while Parent prints as relative: "parent".
Gradient two_stop_gradient(Smart<RelativePlacement> relative) {
    LinearGradient record;
    record.stops = {GradientStop{Color::luma(0.0f, 1.0f), Ratio::zero()},
                    GradientStop{Color::luma(1.0f, 1.0f), Ratio::one()}};
    record.relative = relative;
    return Gradient(Rc<LinearGradient>::make(std::move(record)));
}

TEST(ValueConversions, ElementFunctions) {
    Value heading(Function{FunctionRepr(&HeadingElem::record()), NodeSpan::detached()});
    auto record = cast_element_function(heading);
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, &HeadingElem::record());

    // A closure and a native function are functions with no element record behind them, so both
    // give the same message. The string further down fails a step earlier, since it is no function
    // at all.
    Value closure(Function{FunctionRepr(Rc<Closure>::make()), NodeSpan::detached()});
    EXPECT_EQ(error_of(cast_element_function(closure)), "expected element");
    Value native(Function{FunctionRepr(&gradient_constructor_record(GradientKind::linear)),
                          NodeSpan::detached()});
    EXPECT_EQ(error_of(cast_element_function(native)), "expected element");
    EXPECT_EQ(error_of(cast_element_function(Value(SharedString("heading")))),
              "expected function, found string");
    // A type without a constructor fails as the function cast does.
    EXPECT_EQ(error_of(cast_element_function(Value(Type(NativeTypeId::none)))),
              "type none does not have a constructor");
}

TEST(ValueConversions, ListFieldsBackIntoArrays) {
    // One child per outcome: a zero ratio leaves a plain length, a zero length leaves a plain
    // ratio, and 50% with 10pt has two non-zero parts and stays relative.
    const StackChild children[] = {
        {Spacing::rel(Relative{Ratio::zero(), Length::pt(10)})},
        {Spacing::rel(Relative{Ratio::percent(50), Length::zero()})},
        {Spacing::rel(Relative{Ratio::percent(50), Length::pt(10)})},
        {Spacing::fr(Fraction::from(1))},
        {Content()},
    };
    Array array = stack_children_to_array(children);
    std::vector<ValueKind> kinds;
    for (const Value& v : array.items()) kinds.push_back(v.kind());
    EXPECT_EQ(kinds,
              (std::vector<ValueKind>{ValueKind::length, ValueKind::ratio, ValueKind::relative,
                                      ValueKind::fraction, ValueKind::content}));

    const std::optional<Paint> paints[] = {std::nullopt, Paint(Color::luma(0.5f, 1.0f)),
                                           Paint(two_stop_gradient({}))};
    EXPECT_EQ(
        repr_value(Value(paints_to_array(paints))).str(),
        "(\n  none,\n  luma(50%),\n  gradient.linear((luma(0%), 0%), (luma(100%), 100%)),\n)");
    const Smart<Alignment> alignments[] = {Smart<Alignment>::automatic(),
                                           Smart<Alignment>::of(Alignment::h(HAlignment::Left))};
    EXPECT_EQ(repr_value(Value(alignments_to_array(alignments))).str(), "(auto, left)");
}

TEST(ValueConversions, SymbolOfOneCharacter) {
    // The dash takes three bytes in UTF-8; the character in the last check lies beyond U+FFFF and
    // takes four.
    Value dash = symbol_from_char(U'\u2014');
    EXPECT_EQ(repr_value(dash).str(), "symbol(\"\u2014\")");
    EXPECT_EQ(repr_value(symbol_from_char(U'\U0001F600')).str(), "symbol(\"\U0001F600\")");
}

TEST(ValueConversions, PaintRelativeToParent) {
    Gradient shared = two_stop_gradient(Smart<RelativePlacement>::of(RelativePlacement::Self_));
    // `shared` still holds its gradient during the call, so the result needs a record of its own:
    // changing the shared one in place would turn `shared` from Self_ to Parent as well.
    Paint result = paint_relative_to_parent(Paint(shared));
    EXPECT_EQ(*gradient_relative(shared).custom, RelativePlacement::Self_);
    EXPECT_EQ(*gradient_relative(std::get<Gradient>(result)).custom, RelativePlacement::Parent);
    EXPECT_EQ(repr_gradient(std::get<Gradient>(result)),
              "gradient.linear(relative: \"parent\", (luma(0%), 0%), (luma(100%), 100%))");
    Color grey = Color::luma(0.5f, 1.0f);
    EXPECT_TRUE(color_eq(std::get<Color>(paint_relative_to_parent(Paint(grey))), grey));
}

TEST(ValueConversions, ClonedSidesOfStrokes) {
    // Each side is an optional inside an optional: the outer one says whether the side was given,
    // the inner one whether it has a stroke or is none. `left` is given as none and `right` is not
    // given, and the copy must keep the two apart.
    SidesStroke sides;
    sides.left = std::optional<Stroke>();  // explicitly none
    sides.top = *cast_stroke(Value(Length::pt(2)));
    SidesStroke copy = clone_sides_of_strokes(sides);
    EXPECT_TRUE(sides_stroke_equals(copy, sides));
    EXPECT_FALSE(copy.right.has_value());
    EXPECT_TRUE(copy.left.has_value() && !copy.left->has_value());
}

TEST(ValueConversions, AcceptedInputLists) {
    const std::vector<AcceptedInput> autos = {AcceptedInput::of_type(NativeTypeId::auto_)};
    EXPECT_TRUE(accepted_input_list_contains(autos, AcceptedInput::of_type(NativeTypeId::auto_)));
    EXPECT_FALSE(accepted_input_list_contains({}, AcceptedInput::of_type(NativeTypeId::auto_)));
    // The description is part of the comparison: the value 1 described as "a" does not match the
    // value 1 described as "b".
    const std::vector<AcceptedInput> one_a = {AcceptedInput::of_value(Value(int64_t{1}), "a")};
    EXPECT_FALSE(
        accepted_input_list_contains(one_a, AcceptedInput::of_value(Value(int64_t{1}), "b")));
    // A union matches as an ordered list, so length then ratio differs from ratio then length.
    const std::vector<AcceptedInput> unions = {
        accepted_types({NativeTypeId::length, NativeTypeId::ratio})};
    EXPECT_FALSE(accepted_input_list_contains(
        unions, accepted_types({NativeTypeId::ratio, NativeTypeId::length})));
    EXPECT_TRUE(accepted_input_list_contains(
        unions, accepted_types({NativeTypeId::length, NativeTypeId::ratio})));
}

TEST(AutoOrCasts, AutoNeverReachesTheInnerCast) {
    const Value none{NoneValue{}};
    const Value autov{AutoValue{}};
    EXPECT_TRUE(cast_auto_size_pair(autov)->is_auto());
    EXPECT_TRUE(cast_auto_ratio_pair(autov)->is_auto());
    EXPECT_TRUE(cast_auto_optional_paint(autov)->is_auto());
    EXPECT_TRUE(cast_auto_sides_of_strokes(autov)->is_auto());
    EXPECT_TRUE(cast_auto_sides_of_relative(autov)->is_auto());
    EXPECT_TRUE(cast_auto_outline_indent(autov)->is_auto());

    // This cast has three outcomes: auto, a custom value holding none, and a custom value holding
    // a paint. None must land in the second, so `custom` is set while the optional inside it is
    // empty.
    auto none_paint = cast_auto_optional_paint(none);
    ASSERT_TRUE(none_paint && !none_paint->is_auto());
    EXPECT_FALSE(none_paint->custom->has_value());
    EXPECT_FALSE(cast_auto_sides_of_strokes(Value(Length::pt(1)))->is_auto());
    EXPECT_FALSE(cast_auto_sides_of_relative(Value(Ratio::percent(5)))->is_auto());

    // The messages show where each cast gives up. A one-item array already has an accepted type,
    // so the complaint is about its length and auto goes unmentioned. None is refused by the
    // relative sides and the outline indent, though the paint cast above takes it.
    const std::vector<std::pair<std::string, std::string>> errors = {
        {error_of(cast_auto_size_pair(Value(Length::pt(10)))),
         "expected array or auto, found length"},
        {error_of(cast_auto_ratio_pair(Value(Array::from_items({Value(Ratio::zero())})))),
         "array must contain exactly two items"},
        {error_of(cast_auto_optional_paint(Value(int64_t{5}))),
         "expected color, gradient, tiling, none, or auto, found integer"},
        {error_of(cast_auto_sides_of_relative(none)),
         "expected relative length, dictionary, or auto, found none"},
        {error_of(cast_auto_outline_indent(none)),
         "expected relative length, function, or auto, found none"},
        {error_of(cast_auto_sides_of_strokes(Value(int64_t{5}))),
         "expected length, color, gradient, tiling, dictionary, stroke, none, or auto, found "
         "integer"},
    };
    for (const auto& [got, want] : errors) EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace quorel
