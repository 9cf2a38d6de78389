/*
 * Checks a stroke along its whole path: values from the language are cast to a Stroke, whose parts
 * are each auto or set, and turned back into values for text, equality, hashing and field reads.
 * Folding then fills auto parts from an outer stroke, and resolution replaces what is still auto
 * with fixed defaults. Small helpers build the input values, and stroke_of is the way in for most
 * tests, so a broken cast shows up in many of them at once. The error tests compare messages
 * together with their hints, in order, which makes wording and reading order part of what is
 * checked.
 */
#include "quorel/visualize/stroke.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/ops.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/type_function.hpp"
#include "quorel/foundations/value_compare.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {
namespace {

using testing::call_native;
using testing::first_error;
using testing::integer;
using testing::named;
using testing::pos;
using testing::str;

const Color kRed = Color::rgb(1.0f, 0.0f, 0.0f);
const Color kBlue = Color::rgb(0.0f, 0.0f, 1.0f);

Value pt(double n) {
    return Value(Length::pt(n));
}
Value em(double n) {
    return Value(Length::ems(n));
}
Value array(std::vector<Value> items) {
    SharedVector<Value> out;
    for (auto& v : items) out.push_back(std::move(v));
    return Value(Array::from_items(std::move(out)));
}
// The pairs go in one after another in list order. Taking them by value lets the loop move each
// value out without touching what the caller holds.
Value dict(std::vector<std::pair<std::string, Value>> pairs) {
    Dictionary d = dictionary_new();
    for (auto& [k, v] : pairs) dictionary_insert(d, SharedString(k), std::move(v));
    return Value(std::move(d));
}
// Returns the message first and its hints after it, as the tables below list them. An unexpected
// success records a failure and gives an empty list, so the caller goes on without reading an
// error that does not exist.
template <class T>
std::vector<std::string> errors(const HintedMessageResult<T>& result) {
    EXPECT_FALSE(result.has_value());
    std::vector<std::string> out;
    if (!result)
        for (const auto& s : result.error()) out.push_back(s.str());
    return out;
}
// Keeps the message and drops the hints. After an unexpected success the list is empty and the
// result is an empty string.
template <class T>
std::string error(const HintedMessageResult<T>& result) {
    auto all = errors(result);
    return all.empty() ? "" : all[0];
}
// A failed cast is reported with its first message, and an all-auto stroke is returned so that the
// calling test can go on. EXPECT is needed here, since a fatal ASSERT returns without a value and
// works in void functions only.
Stroke stroke_of(Value value) {
    auto stroke = cast_stroke(std::move(value));
    EXPECT_TRUE(stroke) << (stroke ? "" : stroke.error()[0].str());
    return stroke ? *stroke : Stroke{};
}
// Goes through the language value, so the text checked is what a stroke value prints and not a
// separate form for the struct.
std::string repr(const Stroke& stroke) {
    return repr_value(stroke_into_value(stroke)).str();
}
Hash128 hash_of(const Value& value) {
    return hash128_value(value);
}

TEST(StrokeCast, ShortcutsAndDictionaries) {
    Stroke thick = stroke_of(pt(2));
    EXPECT_EQ(thick.thickness.custom, Length::pt(2));
    // A bare length sets the thickness and nothing else. The other parts stay auto and not at some
    // default, which is what lets a later fold fill them.
    EXPECT_TRUE(thick.paint.is_auto() && thick.cap.is_auto() && thick.dash.is_auto());

    Stroke red = stroke_of(Value(kRed));
    ASSERT_TRUE(red.paint.custom);
    EXPECT_TRUE(paints_equal(*red.paint.custom, Paint(kRed)));
    EXPECT_TRUE(red.thickness.is_auto());

    Stroke parts = stroke_of(dict({{"paint", Value(kBlue)}, {"thickness", pt(1)}}));
    EXPECT_TRUE(paints_equal(*parts.paint.custom, Paint(kBlue)));
    EXPECT_EQ(parts.thickness.custom, Length::pt(1));
    EXPECT_TRUE(parts.cap.is_auto() && parts.join.is_auto() && parts.dash.is_auto() &&
                parts.miter_limit.is_auto());
    // No keys means no part is set, so the result equals a default-built stroke.
    EXPECT_TRUE(strokes_equal(stroke_of(dict({})), Stroke{}));

    // A stroke value passes unchanged.
    Stroke full = stroke_of(dict({{"cap", str("round")}, {"dash", str("dashed")}}));
    EXPECT_TRUE(strokes_equal(stroke_of(stroke_into_value(full)), full));

    // The dictionary read takes its keys out of its own copy only.
    Value shared = dict({{"thickness", pt(1)}, {"foo", integer(1)}});
    (void)cast_stroke(shared);
    // The cast got a second handle to the same dictionary. Had the read removed its keys in shared
    // storage, fewer than two entries would be left here.
    EXPECT_EQ(dictionary_len(shared.get<Dictionary>()), 2u);
}

TEST(StrokeCast, Errors) {
    struct Case {
        Value value;
        std::vector<std::string> expected;
    };
    // The first string is the message, and further ones are hints. The unit hint repeats the
    // number it was given, so an integer 12 leads to 12pt.
    const Case cases[] = {
        {integer(1),
         {"expected length, color, gradient, tiling, dictionary, or stroke, found integer",
          "a length needs a unit - did you mean 1pt?"}},
        // The failing part wins over the unknown key, and names no key.
        {dict({{"thickness", str("a")}, {"foo", integer(1)}}),
         {"expected length or auto, found string"}},
        {dict({{"thickness", pt(1)}, {"foo", integer(1)}}),
         {"unexpected key \"foo\", valid keys are \"paint\", \"thickness\", \"cap\", \"join\", "
          "\"dash\", and \"miter-limit\""}},
        {dict({{"thickness", integer(12)}}),
         {"expected length or auto, found integer", "a length needs a unit - did you mean 12pt?"}},
        {dict({{"cap", str("Round")}}), {"expected \"butt\", \"round\", \"square\", or auto"}},
        {dict({{"join", integer(1)}}),
         {"expected \"miter\", \"round\", \"bevel\", or auto, found integer"}},
        {dict({{"paint", pt(1)}}), {"expected color, gradient, tiling, or auto, found length"}},
        {dict({{"miter-limit", str("x")}}), {"expected float or auto, found string"}},
        // The first bad part ends the read.
        {dict({{"join", integer(1)}, {"paint", pt(1)}}),
         {"expected color, gradient, tiling, or auto, found length"}},
    };
    // The whole list is compared, so a missing or extra hint fails too. In the last case join
    // comes first in the dictionary and yet the paint error is reported: the parts are read in a
    // fixed order, not in dictionary order.
    for (const Case& c : cases) EXPECT_EQ(errors(cast_stroke(c.value)), c.expected);
}

TEST(StrokeCast, PartsAndNaN) {
    // Integers are widened to a scalar, and a negative limit is kept as it is and not clamped.
    EXPECT_EQ(cast_miter_limit(integer(3))->custom, Scalar(3.0));
    EXPECT_EQ(cast_miter_limit(Value(-1.0))->custom, Scalar(-1.0));
    EXPECT_EQ(cast_miter_limit(Value(0.5))->custom, Scalar(0.5));
    // NaN turns into 0 in the cast. A NaN kept as it is would not equal even itself, and equality
    // between strokes depends on their parts comparing normally.
    EXPECT_EQ(cast_miter_limit(Value(std::nan("")))->custom, Scalar(0.0));
    EXPECT_TRUE(cast_line_cap(Value(AutoValue{}))->is_auto());
    EXPECT_EQ(cast_line_join(str("bevel"))->custom, StrokeJoin::Bevel);
}

TEST(DashPattern, Conversions) {
    auto solid = cast_dash_pattern(str("solid"));
    // The three checks peel off one layer each: the cast succeeded, the dash is set and not auto,
    // and it holds a pattern and not none.
    ASSERT_TRUE(solid && solid->custom && *solid->custom);
    // "solid" gives a real pattern with an empty array, while none gives no pattern at all. The
    // two stay distinct as values.
    EXPECT_TRUE((*solid->custom)->array.empty());
    EXPECT_EQ((*solid->custom)->phase, Length::zero());
    auto none = cast_dash_pattern(Value(NoneValue{}));
    ASSERT_TRUE(none && none->custom);
    EXPECT_FALSE(*none->custom);
    EXPECT_TRUE(cast_dash_pattern(Value(AutoValue{}))->is_auto());

    auto listed = dash_pattern_from_value(array({pt(10), pt(5), str("dot"), em(2)}));
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->array.size(), 4u);
    EXPECT_EQ(std::get<Length>(listed->array[0]), Length::pt(10));
    // The string "dot" becomes a marker for the line width, since the thickness is not known at
    // this point.
    EXPECT_TRUE(std::holds_alternative<LineWidth>(listed->array[2]));
    // Em lengths stay lengths until resolution.
    EXPECT_EQ(std::get<Length>(listed->array[3]), Length::ems(2));

    auto phased = dash_pattern_from_value(dict({{"array", array({pt(1)})}, {"phase", pt(2)}}));
    ASSERT_TRUE(phased);
    EXPECT_EQ(phased->array.size(), 1u);
    EXPECT_EQ(phased->phase, Length::pt(2));
    // The phase may be left out and is then zero. The array may be empty but not missing, as the
    // error cases below show.
    EXPECT_EQ(dash_pattern_from_value(dict({{"array", array({})}}))->phase, Length::zero());

    auto dash_dotted = named_dash_pattern("dash-dotted");
    ASSERT_TRUE(dash_dotted);
    ASSERT_EQ(dash_dotted->array.size(), 4u);
    EXPECT_EQ(std::get<Length>(dash_dotted->array[0]), Length::pt(3));
    EXPECT_TRUE(std::holds_alternative<LineWidth>(dash_dotted->array[2]));
}

TEST(DashPattern, Errors) {
    // The shared part of the message ends before "dictionary", because the endings differ: one
    // cast also takes auto, and the optional one used last does not.
    const std::string names =
        "\"solid\", \"dotted\", \"densely-dotted\", \"loosely-dotted\", \"dashed\", "
        "\"densely-dashed\", \"loosely-dashed\", \"dash-dotted\", \"densely-dash-dotted\", "
        "\"loosely-dash-dotted\", array, ";
    struct Case {
        Value value;
        std::vector<std::string> expected;
    };
    // A wrong array is reported before an unknown key, as in the case that has both. The array's
    // items use the length error with its hint, so the integer 2 suggests 2pt.
    const Case cases[] = {
        // A string among the listed strings: no ", found".
        {str("dashd"), {"expected " + names + "dictionary, none, or auto"}},
        {integer(1), {"expected " + names + "dictionary, none, or auto, found integer"}},
        {array({pt(1), integer(2)}),
         {"expected \"dot\" or length, found integer",
          "a length needs a unit - did you mean 2pt?"}},
        {dict({{"phase", pt(1)}}), {"dictionary does not contain key \"array\""}},
        {dict({{"array", pt(1)}, {"foo", integer(1)}}), {"expected array, found length"}},
        {dict({{"array", array({})}, {"phase", str("x")}}), {"expected length, found string"}},
        {dict({{"array", array({})}, {"foo", integer(1)}}),
         {"unexpected key \"foo\", valid keys are \"array\" and \"phase\""}},
    };
    for (const Case& c : cases) EXPECT_EQ(errors(cast_dash_pattern(c.value)), c.expected);
    // This cast knows no auto, so its list of expected kinds ends in none.
    EXPECT_EQ(error(cast_optional_dash_pattern(integer(1))),
              "expected " + names + "dictionary, or none, found integer");
}

TEST(StrokeValue, Repr) {
    auto with = [](std::vector<std::pair<std::string, Value>> pairs) {
        return repr(stroke_of(dict(std::move(pairs))));
    };
    const std::string red = repr_value(Value(kRed)).str();
    // With no part set, the text shows the default thickness and paint, although both are still
    // auto in the stroke.
    EXPECT_EQ(repr(Stroke{}), "1pt + black");
    EXPECT_EQ(repr(stroke_of(pt(2))), "2pt");
    EXPECT_EQ(repr(stroke_of(Value(kRed))), red);
    // Thickness and paint alone print in the short sum form. As soon as another part is set, the
    // text changes to a dictionary that lists the set parts.
    EXPECT_EQ(repr_value(op_add(pt(2), Value(kRed)).value()).str(), "2pt + " + red);
    EXPECT_EQ(with({{"cap", str("round")}}), "(cap: \"round\")");
    EXPECT_EQ(with({{"miter-limit", integer(4)}}), "(miter-limit: 4.0)");
    // The name of a dash pattern is not kept. "dotted" comes back as its array of one dot and a
    // 2pt gap, with the phase written out.
    EXPECT_EQ(with({{"dash", str("dotted")}}), "(dash: (array: (\"dot\", 2pt), phase: 0pt))");
    EXPECT_EQ(with({{"dash", str("solid")}}), "(dash: (array: (), phase: 0pt))");
    // The keys print in a fixed order: dash was given before join here but comes after it. A dash
    // of none is a set part and so is printed.
    EXPECT_EQ(with({{"thickness", pt(1)}, {"dash", Value(NoneValue{})}, {"join", str("bevel")}}),
              "(thickness: 1pt, join: \"bevel\", dash: none)");
}

TEST(StrokeValue, DebugText) {
    std::string out;
    // Unlike the repr text, this form spells out the auto parts too and names each layer around a
    // set value.
    debug_stroke(out, stroke_of(dict({{"thickness", pt(2)}, {"dash", str("dotted")}})), false);
    EXPECT_EQ(out,
              "Stroke { paint: Auto, thickness: Custom(2pt), cap: Auto, join: Auto, dash: "
              "Custom(Some(DashPattern { array: [LineWidth, Length(2pt)], phase: 0pt })), "
              "miter_limit: Auto }");
}

TEST(StrokeValue, EqualityAndHashing) {
    Value a = op_add(pt(2), Value(kRed)).value();
    // The operands are swapped, and the result must be the same stroke, with the same hash as well
    // as equal parts.
    Value b = op_add(Value(kRed), pt(2)).value();
    EXPECT_EQ(value_type(a).name, "stroke");
    EXPECT_TRUE(values_equal(a, b));
    EXPECT_EQ(hash_of(a), hash_of(b));

    // Unset differs from set, and an unset dash from a dash of none.
    const Value pairs[][2] = {
        {stroke_into_value(stroke_of(pt(2))), a},
        {stroke_into_value(stroke_of(dict({{"dash", Value(AutoValue{})}}))),
         stroke_into_value(stroke_of(dict({{"dash", Value(NoneValue{})}})))},
        {stroke_into_value(stroke_of(dict({{"dash", array({str("dot")})}}))),
         stroke_into_value(stroke_of(dict({{"dash", array({pt(1)})}})))},
        {stroke_into_value(stroke_of(dict({{"dash", array({pt(1)})}}))),
         stroke_into_value(stroke_of(dict({{"dash", array({pt(1), pt(1)})}})))},
        {a, Value(kRed)},
    };
    // Each pair has to differ both in equality and in hash. The pairs cover a part set on one side
    // alone, a dot against a length, arrays of one and two entries, and a stroke against a bare
    // color.
    for (const auto& [x, y] : pairs) {
        EXPECT_FALSE(values_equal(x, y)) << repr_value(x).view() << " vs " << repr_value(y).view();
        EXPECT_NE(hash_of(x), hash_of(y)) << repr_value(x).view();
    }
}

TEST(StrokeValue, Fields) {
    // The stroke is copied out within this statement, because the value that op_add returns is a
    // temporary and ends with it.
    Stroke blue = *value_stroke(op_add(pt(2), Value(kBlue)).value());
    EXPECT_TRUE(values_equal(*stroke_field(blue, "thickness"), pt(2)));
    // An unset part reads as auto and not as an error or a default, so a script can tell that
    // nobody set it.
    EXPECT_TRUE(stroke_field(stroke_of(Value(kRed)), "cap")->is<AutoValue>());
    Stroke dotted = stroke_of(dict({{"dash", str("dotted")}, {"cap", str("square")}}));
    EXPECT_EQ(repr_value(*stroke_field(dotted, "dash")).str(),
              "(array: (\"dot\", 2pt), phase: 0pt)");
    EXPECT_EQ(repr_value(*stroke_field(dotted, "cap")).str(), "\"square\"");
    EXPECT_TRUE(
        stroke_field(stroke_of(dict({{"dash", Value(NoneValue{})}})), "dash")->is<NoneValue>());
    // The part is called paint, so "color" is an unknown field and the error names the string
    // asked for.
    EXPECT_EQ(stroke_field(blue, "color").error().view(),
              "stroke does not contain field \"color\"");
}

TEST(StrokeConstructor, Arguments) {
    const NativeFuncRecord& ctor = stroke_constructor_record();
    auto made = call_native(ctor, {});
    ASSERT_TRUE(made);
    EXPECT_EQ(repr_value(*made).str(), "1pt + black");

    Value given = op_add(pt(2), Value(kRed)).value();
    auto same = call_native(ctor, {pos(given)});
    ASSERT_TRUE(same);
    EXPECT_TRUE(values_equal(*same, given));

    // A named auto counts as not set, so the thickness is missing from the text below.
    auto parts = call_native(ctor, {named("cap", str("round")), named("miter-limit", integer(4)),
                                    named("thickness", Value(AutoValue{}))});
    ASSERT_TRUE(parts);
    EXPECT_EQ(repr_value(*parts).str(), "(cap: \"round\", miter-limit: 4.0)");
    auto nan = call_native(ctor, {named("miter-limit", Value(std::nan("")))});
    EXPECT_EQ(value_stroke(*nan)->miter_limit.custom, Scalar(0.0));

    // A positional value already describes the whole stroke. A named part beside it is left over
    // and is reported as an unexpected argument.
    EXPECT_EQ(first_error(call_native(ctor, {pos(Value(kRed)), named("thickness", pt(1))})),
              "unexpected argument: thickness");
    EXPECT_EQ(first_error(call_native(ctor, {pos(integer(1))})),
              "expected length, color, gradient, tiling, dictionary, or stroke, found integer");
    auto hinted = call_native(ctor, {named("thickness", integer(12))});
    ASSERT_FALSE(hinted);
    // In a call, the hint is kept in a list beside the message and is not a second message as in
    // the casts above.
    EXPECT_EQ(hinted.error()[0].hints[0].view(), "a length needs a unit - did you mean 12pt?");

    // The type knows its constructor.
    auto constructor = type_constructor(Type(NativeTypeId::stroke));
    ASSERT_TRUE(constructor);
    // Compares addresses: the type has to hand out this very record and not an equal copy.
    EXPECT_EQ(std::get<const NativeFuncRecord*>(constructor->repr), &ctor);
}

TEST(StrokeFold, PartByPart) {
    Stroke outer =
        stroke_of(dict({{"paint", Value(kRed)}, {"cap", str("round")}, {"dash", str("dashed")}}));
    // The inner stroke comes first. It sets the thickness alone, so paint, cap and dash are taken
    // from the outer one.
    Stroke folded = fold_stroke_fields(stroke_of(pt(3)), outer);
    EXPECT_EQ(folded.thickness.custom, Length::pt(3));
    EXPECT_TRUE(paints_equal(*folded.paint.custom, Paint(kRed)));
    EXPECT_EQ(folded.cap.custom, StrokeCap::Round);
    EXPECT_EQ((*folded.dash.custom)->array.size(), 2u);
    // An explicit "no dash" is a set part.
    Stroke solid = fold_stroke_fields(stroke_of(dict({{"dash", Value(NoneValue{})}})), outer);
    ASSERT_TRUE(solid.dash.custom);
    EXPECT_FALSE(*solid.dash.custom);

    auto shared = [](Value v) {
        return std::optional<SharedStroke>(SharedStroke::make(stroke_of(std::move(v))));
    };
    // Red inside and 2pt outside complete each other. When the inner one is nullopt the result is
    // none whatever lies outside, and when the outer one is nullopt the inner stroke stays as it
    // is.
    auto both = fold_optional_stroke(shared(Value(kRed)), shared(pt(2)));
    ASSERT_TRUE(both);
    EXPECT_EQ(repr(**both), "2pt + " + repr_value(Value(kRed)).str());
    EXPECT_FALSE(fold_optional_stroke(std::nullopt, shared(pt(2))));
    auto alone = fold_optional_stroke(shared(pt(1)), std::nullopt);
    ASSERT_TRUE(alone);
    EXPECT_EQ((*alone)->thickness.custom, Length::pt(1));
}

TEST(StrokeResolve, FixedStrokeDefaultsAndDots) {
    // Every part of the input is auto, so each value checked here is a default: 1pt, butt cap,
    // miter join, no dash, a limit of 4 and black paint.
    FixedStroke plain = stroke_or_default(AbsStroke{});
    EXPECT_EQ(plain.thickness, AbsoluteLength::pt(1));
    EXPECT_EQ(plain.cap, StrokeCap::Butt);
    EXPECT_EQ(plain.join, StrokeJoin::Miter);
    EXPECT_FALSE(plain.dash);
    EXPECT_EQ(plain.miter_limit, Scalar(4.0));
    EXPECT_TRUE(paints_equal(plain.paint, Paint(Color::luma(0.0f))));

    AbsStroke dotted;
    dotted.thickness = Smart<AbsoluteLength>::of(AbsoluteLength::pt(4));
    DashPattern<AbsoluteLength> pattern;
    pattern.array = {LineWidth{}, AbsoluteLength::pt(2)};
    dotted.dash = Smart<std::optional<DashPattern<AbsoluteLength>>>::of(pattern);
    // Resolution is where the dot gets its length. The thickness is 4pt, so the line width entry
    // becomes 4pt, while the fixed 2pt gap stays.
    FixedStroke fixed = stroke_or_default(dotted);
    ASSERT_TRUE(fixed.dash);
    EXPECT_EQ(fixed.dash->array, (std::vector{AbsoluteLength::pt(4), AbsoluteLength::pt(2)}));

    Hasher128 x, y;
    hash_fixed_stroke(plain, x);
    hash_fixed_stroke(fixed, y);
    EXPECT_NE(x.finish128(), y.finish128());
}

}  // namespace
}  // namespace quorel
