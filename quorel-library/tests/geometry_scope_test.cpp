/*
 * Drives the geometry types through the paths a script would take: method records called by name,
 * field lookups, casts from loose values, and the scopes that list the names. Arguments go through
 * the test harness, and a helper flattens each result or error into one string, so cases can sit
 * in tables. Font size reaches the methods through the styles in the harness context or through a
 * registered reader. That reader is set outside any harness, so a test that registers one must
 * clear it again.
 */
#include "quorel/layout/geometry_scope.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "call_support.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {
namespace {

using testing::Arg;
using testing::Harness;

// Builds a length value from points and ems; L(2, 5) is 2pt + 5em.
Value L(double pt, double em = 0.0) {
    return Value(Length{AbsoluteLength::pt(pt), EmLength::from(em)});
}

// Flattens a result into one line: a success by its stored type, a failure as the error text with
// each hint of the first diagnostic joined by " + ". A type without a branch here shows as "?".
std::string shown(const DiagResult<Value>& result) {
    if (!result) {
        std::string out = "error: " + testing::error_text(result);
        for (std::size_t i = 1; i < result.error()[0].hints.size() + 1; ++i)
            out += " + " + result.error()[0].hints[i - 1].str();
        return out;
    }
    // std::to_string prints a double with six decimals, hence "72.000000" in the tables below.
    if (const auto* f = result->get_if<double>()) return std::to_string(*f);
    if (const auto* i = result->get_if<int64_t>()) return std::to_string(*i);
    if (const auto* s = result->get_if<SharedString>()) return "\"" + s->str() + "\"";
    if (const auto* l = result->get_if<Length>()) return repr_length(*l);
    if (const auto* d = result->get_if<DynamicValue>()) return d->object().repr().str();
    if (result->is<NoneValue>()) return "none";
    return "?";
}

TEST(LengthMethods, ConvertOnlyWithoutEm) {
    const Value inch = Value(Length::inches(1.0));
    struct Case {
        std::string_view method;
        std::vector<Arg> args;
        std::string expected;
    };
    // The first argument is the length the method acts on, so a second one is left over and
    // rejected. The to-absolute case fails because the harness context has no styles, which is
    // where the font size would come from.
    const std::vector<Case> cases = {
        {"pt", {inch}, "72.000000"},
        {"mm", {inch}, "25.400000"},
        {"cm", {inch}, "2.540000"},
        {"inches", {inch}, "1.000000"},
        {"pt", {L(0, 0)}, "0.000000"},
        {"pt",
         {L(2, 5)},
         "error: cannot convert a length with non-zero em units (`2pt + 5em`) to pt"
         " + use `length.to-absolute()` to resolve its em component (requires context)"
         " + or use `length.abs.pt()` instead to ignore its em component"},
        {"inches", {inch, inch}, "error: unexpected argument"},
        {"to-absolute",
         {L(6, 10)},
         "error: can only be used when context is known + try wrapping this in a `context` "
         "expression + the `context` expression should wrap everything that depends on this "
         "function"},
    };
    // A new harness for each case keeps context from one call out of the next.
    for (const auto& c : cases) {
        Harness h;
        EXPECT_EQ(shown(h.call(*geometry_method_record("length", c.method), c.args)), c.expected)
            << c.method;
    }
    // Follows the advice of the hint above: the `abs` field drops the 5em, and what is left
    // converts to 2 points.
    auto abs = length_field(Length{AbsoluteLength::pt(2), EmLength::from(5)}, "abs");
    ASSERT_TRUE(abs);
    Harness h;
    EXPECT_EQ(shown(h.call(*geometry_method_record("length", "pt"), {*abs})), "2.000000");
    EXPECT_EQ(length_field(Length::ems(5), "em")->get<double>(), 5.0);
    // `pt` is a method and not a field, so the field lookup fails.
    EXPECT_FALSE(length_field(Length::ems(5), "pt"));
}

TEST(LengthMethods, ToAbsoluteResolvesAtTheTextSize) {
    // An empty chain still counts as known context, unlike the harness without styles in the
    // previous test.
    StyleChain chain;
    Harness h;
    h.context.styles = chain;
    const NativeFuncRecord& to_absolute = *geometry_method_record("length", "to-absolute");
    // No size set: the default 11pt.
    EXPECT_EQ(shown(h.call(to_absolute, {L(6, 10)})), "116pt");
    // The text size of the styles, em parts resolved outwards.
    Styles outer, inner;
    // The inner size is relative to the outer one: 1.5 * 20pt = 30pt, so 2em below comes to 60pt.
    push_style_text_size(outer, TextSize{Length::pt(20)});
    push_style_text_size(inner, TextSize{Length::ems(1.5)});
    // A chain points at the entries of the Styles it was built from, so outer and inner have to
    // outlive both chains.
    StyleChain sized = chain.chain(outer);
    StyleChain nested = sized.chain(inner);
    h.context.styles = nested;
    EXPECT_EQ(shown(h.call(to_absolute, {L(0, 2)})), "60pt");
    // Going back to the empty chain makes sure that the 12pt below comes from the reader and not
    // from the styles.
    h.context.styles = chain;
    // The reader takes the place of the style lookup: 6pt + 10 * 12pt = 126pt, where the default
    // size gave 116pt.
    register_text_size_reader([](const StyleChain&) { return AbsoluteLength::pt(12); });
    EXPECT_EQ(shown(h.call(to_absolute, {L(6, 10)})), "126pt");
    EXPECT_EQ(shown(h.call(to_absolute, {L(0, 10)})), "120pt");
    // Without this reset, later tests in the same process would resolve ems at 12pt.
    register_text_size_reader(nullptr);
}

TEST(AngleMethods, RadiansAndDegrees) {
    Harness h;
    Value half = Value(Angle::rad(std::numbers::pi));
    // Exact equality holds because the angle was built from the same double in radians.
    EXPECT_EQ(h.call(*geometry_method_record("angle", "rad"), {half})->get<double>(),
              3.141592653589793);
    EXPECT_EQ(h.call(*geometry_method_record("angle", "deg"), {half})->get<double>(), 180.0);
}

TEST(AlignmentAndDirection, MethodsFieldsAndCasts) {
    const Value left = alignment_value(Alignment::h(HAlignment::Left));
    const Value center = alignment_value(Alignment::h(HAlignment::Center));
    const Value top_left = alignment_value(Alignment::both(HAlignment::Left, VAlignment::Top));
    const Value rtl = direction_value(Direction::RTL);
    const Value ttb = direction_value(Direction::TTB);
    struct Case {
        std::string_view type;
        std::string_view method;
        std::vector<Arg> args;
        std::string expected;
    };
    // An alignment that covers both axes has no single axis and answers none, while its inverse
    // flips both parts. `from` and `to` take an alignment as their argument and not a direction,
    // and center is refused because it names no side to start from.
    const std::vector<Case> cases = {
        {"alignment", "axis", {left}, "\"horizontal\""},
        {"alignment", "axis", {top_left}, "none"},
        {"alignment", "inv", {top_left}, "right + bottom"},
        {"direction", "axis", {ttb}, "\"vertical\""},
        {"direction", "sign", {rtl}, "-1"},
        {"direction", "start", {rtl}, "right"},
        {"direction", "end", {ttb}, "bottom"},
        {"direction", "inv", {rtl}, "ltr"},
        {"direction", "from", {left}, "ltr"},
        {"direction", "to", {left}, "rtl"},
        {"direction", "from", {center}, "error: cannot convert this alignment to a side"},
        {"direction", "from", {rtl}, "error: expected alignment, found direction"},
        {"direction", "sign", {rtl, rtl}, "error: unexpected argument"},
    };
    for (const auto& c : cases) {
        Harness h;
        EXPECT_EQ(shown(h.call(*geometry_method_record(c.type, c.method), c.args)), c.expected)
            << c.type << "." << c.method;
    }

    // alignment_of answers an optional, which is read directly because top_left was built as an
    // alignment.
    Alignment both = *alignment_of(top_left);
    EXPECT_EQ(alignment_field(both, "x")->get<DynamicValue>()->repr().view(), "left");
    // The axis that was not set reads as none and is not an error.
    EXPECT_TRUE(alignment_field(Alignment::h(HAlignment::Left), "y")->is<NoneValue>());
    // The two values are built separately, so equality has to look at the content and not at the
    // object's address.
    EXPECT_TRUE(
        dynamic_values_equal(left.get<DynamicValue>(),
                             alignment_value(Alignment::h(HAlignment::Left)).get<DynamicValue>()));
    EXPECT_FALSE(dynamic_values_equal(left.get<DynamicValue>(), rtl.get<DynamicValue>()));
    // Equal values must hash equally, or lookups keyed by the hash would miss them.
    EXPECT_EQ(hash128_value(left), hash128_value(alignment_value(Alignment::h(HAlignment::Left))));
    EXPECT_NE(hash128_value(left), hash128_value(center));

    // A horizontal alignment is refused by name, and the message lists the vertical choices.
    EXPECT_EQ(cast_auto_or_vertical_alignment(left).error()[0].view(),
              "expected `top`, `horizon`, or `bottom`, found left");
    EXPECT_TRUE(cast_auto_or_vertical_alignment(Value(AutoValue{}))->is_auto());

    Scope alignments = build_alignment_scope();
    Scope directions = build_direction_scope();
    // The counts pin the whole scope, so adding or removing a name has to be matched here.
    EXPECT_EQ(alignments.size(), 10u);
    EXPECT_EQ(directions.size(), 11u);
    EXPECT_EQ(alignments.entries().size(), 10u);
    EXPECT_TRUE(alignment_of(alignments.get("horizon")->value));
    EXPECT_TRUE(direction_of(directions.get("btt")->value));
}

TEST(GeometryCasts, SpacingAndNumberAlignments) {
    // Reduces a cast of any result type to "ok" or its first message.
    auto text = [](const auto& result) -> std::string {
        if (result) return "ok";
        return std::string(result.error()[0].view());
    };
    EXPECT_EQ(text(cast_relative_or_fraction(Value(int64_t{5}))),
              "expected relative length or fraction, found integer");
    EXPECT_EQ(text(cast_relative_or_fraction(Value(AutoValue{}))),
              "expected relative length or fraction, found auto");
    EXPECT_EQ(text(cast_relative_or_fraction(Value(1.5))),
              "expected relative length or fraction, found float");
    auto ratio = cast_relative_or_fraction(Value(Ratio::from(0.5)));
    ASSERT_TRUE(ratio && ratio->as_rel());
    // A bare ratio is widened to a relative length whose fixed part is zero.
    EXPECT_TRUE(ratio->as_rel()->length.is_zero());
    auto fr = cast_relative_or_fraction(Value(Fraction::from(2.0)));
    ASSERT_TRUE(fr && fr->is_fractional());
    // For optional spacing none is a valid input: the cast succeeds and the optional inside is
    // empty. The auto-or-spacing cast below refuses the same value.
    auto none = cast_optional_spacing(Value(NoneValue{}));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    EXPECT_EQ(text(cast_auto_or_spacing(Value(NoneValue{}))),
              "expected relative length, fraction, or auto, found none");
    EXPECT_TRUE(cast_auto_or_spacing(Value(AutoValue{}))->is_auto());
    EXPECT_EQ(text(cast_length_like(Value(Fraction::from(1.0)))),
              "expected relative length or auto, found fraction");

    // Only the vertical part is at fault, so the message names horizon and leaves center out.
    Value center_horizon =
        alignment_value(Alignment::both(HAlignment::Center, VAlignment::Horizon));
    EXPECT_EQ(text(cast_page_number_alignment(center_horizon)),
              "expected `top` or `bottom`, found horizon");
    EXPECT_EQ(text(cast_page_number_alignment(Value(int64_t{1}))),
              "expected alignment, found integer");
    // A lone horizontal alignment fills x and leaves y unset.
    auto eq = cast_equation_number_alignment(alignment_value(Alignment::h(HAlignment::End)));
    ASSERT_TRUE(eq);
    EXPECT_EQ(eq->x, OuterHAlignment::End);
    EXPECT_FALSE(eq->y);
}

}  // namespace
}  // namespace quorel
