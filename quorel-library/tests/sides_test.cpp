// Per-side and per-corner values: casts from document values, folds and the
// values they read back as.
#include "quorel/layout/sides.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/value_compare.hpp"

namespace quorel {
namespace {

const Color kRed = Color::rgb(1.0f, 0.0f, 0.0f);

// Gives a plain length value, not a relative one, so casting it also exercises the step from
// length to relative length.
Value pt(double n) {
    return Value(Length::pt(n));
}
// Keys go in one by one in the order written, and the error tests rely on that order, since stray
// keys are reported in the order they were inserted. The pairs are taken by value so that each
// value can be moved into the dictionary.
Value dict(std::vector<std::pair<std::string, Value>> pairs) {
    Dictionary d = dictionary_new();
    for (auto& [key, value] : pairs) dictionary_insert(d, SharedString(key), std::move(value));
    return Value(std::move(d));
}
// Returns an optional so that the result can be assigned straight to a side or corner, which is
// itself optional; callers that need the bare relative length dereference it.
std::optional<Relative> rel_pt(double n) {
    return Relative::from_length(Length::pt(n));
}
std::string repr(const Value& v) {
    return std::string(repr_value(v).view());
}
// Gives only the first entry of the error, so later entries are not compared. A success yields a
// marker text instead of reading an error that does not exist, which lets a failed comparison
// print something readable.
template <class T>
std::string error_of(const HintedMessageResult<T>& result) {
    if (result) return "<no error>";
    return std::string(result.error()[0].view());
}
// False for an unset part as well as for a wrong length, so one EXPECT_TRUE covers both. To check
// that a part is unset, the tests look at the optional itself, because a false result here would
// not tell the two apart.
bool part_is(const std::optional<Relative>& part, double points) {
    return part && relatives_equal(*part, *rel_pt(points));
}

// Shared tail of the stray key message, used for both the relative and the stroke cast. The order
// of the keys is part of the expected text.
const char* const kValidSides =
    R"(valid keys are "left", "top", "right", "bottom", "x", "y", and "rest")";

TEST(Sides, RelativeCastTakesOwnKeyThenAxisThenRest) {
    struct Case {
        Value input;
        std::array<std::optional<double>, 4> want;  // left, top, right, bottom
    };
    // A side takes its own key first, then its axis ("x" for left and right, "y" for top and
    // bottom), then "rest". With left 1, x 4 and rest 9, left is 1, right is 4 through "x", and
    // top and bottom are 9 because no "y" is given. A side that none of these keys reaches stays
    // unset, as all four do for the empty dictionary.
    std::vector<Case> cases;
    cases.push_back({pt(3), {3, 3, 3, 3}});
    cases.push_back({dict({}), {}});
    cases.push_back({dict({{"x", pt(4)}, {"top", pt(2)}}), {4, 2, 4, std::nullopt}});
    cases.push_back({dict({{"left", pt(1)}, {"x", pt(4)}, {"rest", pt(9)}}), {1, 9, 4, 9}});
    cases.push_back({dict({{"y", pt(5)}}), {std::nullopt, 5, std::nullopt, 5}});
    for (auto& c : cases) {
        std::string shown = repr(c.input);
        auto got = cast_sides_of_relative(c.input);
        ASSERT_TRUE(got) << shown << ": " << error_of(got);
        // Same order as want, so that index i means the same side in both.
        const std::optional<Relative>* parts[] = {&got->left, &got->top, &got->right, &got->bottom};
        for (int i = 0; i < 4; ++i) {
            // An unset side has to be an empty optional; a zero length would fail here.
            if (c.want[i])
                EXPECT_TRUE(part_is(*parts[i], *c.want[i])) << shown << " side " << i;
            else
                EXPECT_FALSE(*parts[i]) << shown << " side " << i;
        }
    }
    // A ratio keeps its kind inside the relative length.
    auto half = cast_sides_of_relative(Value(Ratio::from(0.5)));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->top->ratio, Ratio::from(0.5));
}

TEST(Sides, RelativeCastErrors) {
    // A known key next to the stray one is not listed: only "foo" is named.
    EXPECT_EQ(error_of(cast_sides_of_relative(dict({{"left", pt(2)}, {"foo", pt(1)}}))),
              std::string(R"(unexpected key "foo", )") + kValidSides);
    // Two strays switch the message to the plural. The valid keys are listed even though no known
    // key is present, which differs from the corner cast further down.
    EXPECT_EQ(error_of(cast_sides_of_relative(dict({{"foo", pt(1)}, {"bar", pt(1)}}))),
              std::string(R"(unexpected keys "foo" and "bar", )") + kValidSides);
    EXPECT_EQ(error_of(cast_sides_of_relative(Value(SharedString("x")))),
              "expected relative length or dictionary, found string");
    // The wrong type now sits inside the dictionary, so the message no longer offers a dictionary
    // as an alternative.
    EXPECT_EQ(error_of(cast_sides_of_relative(dict({{"left", Value(SharedString("x"))}}))),
              "expected relative length, found string");
}

TEST(Sides, ReadBackIsOneValueOrTheSetParts) {
    // Four equal parts, however given, read back as the one value.
    auto four = cast_sides_of_relative(
        dict({{"left", pt(1)}, {"top", pt(1)}, {"right", pt(1)}, {"bottom", pt(1)}}));
    ASSERT_TRUE(four);
    // The single value is a relative length, yet it compares equal to the plain length it came
    // from, so values_equal works across the two kinds.
    Value one = sides_into_value(*four);
    EXPECT_TRUE(one.is<Relative>());
    EXPECT_TRUE(values_equal(one, pt(1)));

    SidesRel three = SidesRel::splat(*rel_pt(1));
    // One differing side is enough to prevent the single value; all four keys are then written,
    // including the three equal ones.
    three.bottom = rel_pt(2);
    Value mixed = sides_into_value(three);
    ASSERT_TRUE(mixed.is<Dictionary>());
    EXPECT_EQ(dictionary_len(mixed.get<Dictionary>()), 4u);
    EXPECT_EQ(repr(*dictionary_find(mixed.get<Dictionary>(), "bottom")), "0% + 2pt");
    // Unset sides are left out of the dictionary. With nothing set at all, the four sides are
    // equal but there is no value to give, so the result is the empty dictionary.
    SidesRel left_only;
    left_only.left = rel_pt(2);
    EXPECT_EQ(repr(sides_into_value(left_only)), "(left: 0% + 2pt)");
    EXPECT_EQ(repr(sides_into_value(SidesRel{})), "(:)");

    // Corners follow the same read-back rule as sides, with hyphenated key names.
    CornersRel corners;
    corners.bottom_left = rel_pt(3);
    EXPECT_EQ(repr(corners_into_value(corners)), "(bottom-left: 0% + 3pt)");
    EXPECT_EQ(repr(corners_into_value(CornersRel{})), "(:)");
    EXPECT_TRUE(corners_into_value(CornersRel::splat(*rel_pt(2))).is<Relative>());
}

TEST(Sides, CornerCastPrefersOwnKeyThenVerticalThenHorizontalSide) {
    // The bottom left corner has no key of its own and no "bottom", so it falls to "left" and gets
    // 5. Neither key touches the right corners, which stay unset.
    auto got = cast_corners_of_relative(dict({{"left", pt(5)}, {"top-left", pt(1)}}));
    ASSERT_TRUE(got) << error_of(got);
    EXPECT_TRUE(part_is(got->top_left, 1));
    EXPECT_TRUE(part_is(got->bottom_left, 5));
    EXPECT_FALSE(got->top_right);
    EXPECT_FALSE(got->bottom_right);

    // "rest" fills in for a missing "bottom" before the horizontal side is looked at, so the
    // bottom left corner is 7 and not the 2 given for "left".
    got = cast_corners_of_relative(dict({{"top", pt(1)}, {"left", pt(2)}, {"rest", pt(7)}}));
    ASSERT_TRUE(got);
    EXPECT_TRUE(part_is(got->top_left, 1));
    EXPECT_TRUE(part_is(got->top_right, 1));
    EXPECT_TRUE(part_is(got->bottom_left, 7));  // "bottom" took "rest" first
    EXPECT_TRUE(part_is(got->bottom_right, 7));

    got = cast_corners_of_relative(dict({}));
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->top_left);

    // The axis keys belong to sides only, so "x" is a stray key here.
    EXPECT_EQ(error_of(cast_corners_of_relative(dict({{"top-left", pt(1)}, {"x", pt(1)}}))),
              R"(unexpected key "x", valid keys are "top-left", "top-right", "bottom-right", )"
              R"("bottom-left", "left", "top", "right", "bottom", and "rest")");
    EXPECT_EQ(error_of(cast_corners_of_relative(Value(int64_t{2}))),
              "expected relative length or dictionary, found integer");
    EXPECT_EQ(error_of(cast_corners_of_relative(Value(NoneValue{}))),
              "expected relative length or dictionary, found none");

    // Only "rest" reaches every corner; a stray key next to it fails listing
    // the valid keys; a dictionary of stray keys alone lists none.
    got = cast_corners_of_relative(dict({{"rest", pt(3)}}));
    ASSERT_TRUE(got);
    for (const auto* c : {&got->top_left, &got->top_right, &got->bottom_right, &got->bottom_left})
        EXPECT_TRUE(part_is(*c, 3));
    // The same "top" and "left" as above but without "rest": now nothing stands in for "bottom",
    // so the bottom left corner reaches "left" and gets 2, while the bottom right has no source.
    got = cast_corners_of_relative(dict({{"top", pt(1)}, {"left", pt(2)}}));
    ASSERT_TRUE(got);
    EXPECT_TRUE(part_is(got->top_left, 1));
    EXPECT_TRUE(part_is(got->top_right, 1));
    EXPECT_TRUE(part_is(got->bottom_left, 2));
    EXPECT_FALSE(got->bottom_right);
    EXPECT_EQ(error_of(cast_corners_of_relative(dict({{"rest", pt(1)}, {"radius", pt(1)}}))),
              R"(unexpected key "radius", valid keys are "top-left", "top-right", )"
              R"("bottom-right", "bottom-left", "left", "top", "right", "bottom", and "rest")");
    EXPECT_EQ(error_of(cast_corners_of_relative(dict({{"radius", pt(1)}}))),
              R"(unexpected key "radius")");
    EXPECT_EQ(error_of(cast_corners_of_relative(dict({{"radius", pt(1)}, {"r", pt(2)}}))),
              R"(unexpected keys "radius" and "r")");
    // Inside a dictionary a value is read as a relative length alone.
    EXPECT_EQ(error_of(cast_corners_of_relative(dict({{"top", Value(NoneValue{})}}))),
              "expected relative length, found none");
}

TEST(Sides, StrokeCast) {
    // One stroke-like value sets every side.
    auto all = cast_sides_of_strokes(pt(2));
    ASSERT_TRUE(all);
    EXPECT_TRUE(sides_all_equal(*all));
    EXPECT_EQ(repr(sides_stroke_into_value(*all)), "2pt");
    // Each side is an optional inside an optional: the outer level says whether the side was set,
    // the inner one whether it holds a stroke or none. A plain none sets all four sides to none,
    // which reads back as none and not as an empty dictionary.
    auto none = cast_sides_of_strokes(Value(NoneValue{}));
    ASSERT_TRUE(none);
    EXPECT_TRUE(sides_stroke_into_value(*none).is<NoneValue>());
    // A dictionary without a side key is one stroke dictionary.
    auto painted = cast_sides_of_strokes(dict({{"paint", Value(kRed)}}));
    ASSERT_TRUE(painted) << error_of(painted);
    // Both levels are checked before the stroke is read: the side must be set and must hold a
    // stroke.
    ASSERT_TRUE(painted->bottom && *painted->bottom);
    EXPECT_FALSE((*painted->bottom)->paint.is_auto());

    // An empty dictionary names no side: all four stay unset and it reads back as itself.
    auto empty = cast_sides_of_strokes(dict({}));
    ASSERT_TRUE(empty) << error_of(empty);
    EXPECT_FALSE(empty->left || empty->top || empty->right || empty->bottom);
    EXPECT_EQ(repr(sides_stroke_into_value(*empty)), "(:)");

    // A single side key makes the dictionary be read side by side, and the three sides it does not
    // name are absent on reading back.
    auto left = cast_sides_of_strokes(dict({{"left", pt(2)}}));
    ASSERT_TRUE(left);
    EXPECT_EQ(repr(sides_stroke_into_value(*left)), "(left: 2pt)");

    // A side given as none stays none under "rest"; "x" given as none reaches
    // left and right; with only "x" the top and bottom stay unset.
    auto mixed = cast_sides_of_strokes(dict({{"left", Value(NoneValue{})}, {"rest", Value(kRed)}}));
    ASSERT_TRUE(mixed);
    // First the outer level, which must be set, then the inner one, which must be empty. If none
    // counted as unset, "rest" would have painted this side red.
    ASSERT_TRUE(mixed->left);
    EXPECT_FALSE(*mixed->left);
    ASSERT_TRUE(mixed->top && *mixed->top);
    // The sides differ, so a dictionary comes back, and the left side appears in it as none
    // instead of being left out.
    Value read = sides_stroke_into_value(*mixed);
    ASSERT_TRUE(read.is<Dictionary>());
    EXPECT_TRUE(dictionary_find(read.get<Dictionary>(), "left")->is<NoneValue>());
    auto x_none = cast_sides_of_strokes(dict({{"x", Value(NoneValue{})}, {"rest", pt(1)}}));
    ASSERT_TRUE(x_none);
    EXPECT_TRUE(x_none->right && !*x_none->right);
    EXPECT_TRUE(x_none->bottom && *x_none->bottom);
    auto x_only = cast_sides_of_strokes(dict({{"x", pt(1)}}));
    ASSERT_TRUE(x_only);
    EXPECT_FALSE(x_only->top);
    EXPECT_TRUE(x_only->left && *x_only->left);

    EXPECT_EQ(repr(sides_stroke_into_value(SidesStroke{})), "(:)");
    // Because "left" is present, "foo" is judged as a side key and not as a key of a stroke
    // dictionary.
    EXPECT_EQ(error_of(cast_sides_of_strokes(dict({{"left", pt(2)}, {"foo", pt(1)}}))),
              std::string(R"(unexpected key "foo", )") + kValidSides);
    EXPECT_EQ(
        error_of(cast_sides_of_strokes(Value(int64_t{1}))),
        "expected length, color, gradient, tiling, dictionary, stroke, or none, found integer");
}

TEST(Sides, FoldsPartByPart) {
    Stroke red;
    red.paint = Smart<Paint>::of(kRed);
    Stroke thick;
    thick.thickness = Smart<Length>::of(Length::pt(2));
    // The inner value is the first argument and the outer one the second. The inner stroke has
    // only a thickness and the outer only a paint, so the folded stroke must carry both, which
    // shows that strokes merge field by field.
    SidesStroke folded = fold_sides_stroke(sides_stroke_splat(thick), sides_stroke_splat(red));
    ASSERT_TRUE(folded.right && *folded.right);
    EXPECT_EQ((*folded.right)->thickness.custom, Length::pt(2));
    EXPECT_FALSE((*folded.right)->paint.is_auto());
    // A none inside wins, an unset side inside takes the outer one.
    SidesStroke inner;
    // Sets the top side to none; the other three sides of inner stay unset.
    inner.top = std::optional<Stroke>();
    SidesStroke got = fold_sides_stroke(inner, sides_stroke_splat(red));
    EXPECT_TRUE(got.top && !*got.top);
    EXPECT_TRUE(got.left && *got.left);

    SidesRel outer;
    outer.left = rel_pt(4);
    outer.right = rel_pt(4);
    SidesRel own;
    own.top = rel_pt(2);
    // Left comes from the outer value and top from the inner one. Bottom is set in neither and
    // stays unset instead of becoming zero.
    SidesRel inset = fold_sides_opt(own, outer);
    EXPECT_TRUE(part_is(inset.left, 4));
    EXPECT_TRUE(part_is(inset.top, 2));
    EXPECT_FALSE(inset.bottom);
}

TEST(Sides, EqualitiesCompareStates) {
    SidesSmartRel smart;
    EXPECT_TRUE(sides_all_equal(smart));
    smart = SidesSmartRel::splat(Smart<Relative>::automatic());
    EXPECT_TRUE(sides_all_equal(smart));
    // An explicit zero length is not the same as auto, so one such side breaks the equality.
    smart.top = Smart<Relative>::of(Relative{});
    EXPECT_FALSE(sides_all_equal(smart));

    // Four sides set to none differ from four unset sides, although neither draws a stroke. The
    // relative sides keep the same distinction between unset and zero.
    SidesStroke a = sides_stroke_splat(std::nullopt);
    SidesStroke b;
    EXPECT_FALSE(sides_stroke_equals(a, b));
    b = sides_stroke_splat(std::nullopt);
    EXPECT_TRUE(sides_stroke_equals(a, b));
    EXPECT_FALSE(sides_rel_equals(SidesRel{}, SidesRel::splat(Relative{})));
}

TEST(Sides, DebugTextSplatsFourEqualSides) {
    std::string out;
    // The short form is used whenever all four sides are equal, unset ones included. The debug
    // text leaves out the zero ratio that repr prints as "0% + 2pt".
    debug_sides_rel(out, SidesRel::splat(rel_pt(2)));
    EXPECT_EQ(out, "Sides::splat(Some(2.0pt))");
    out.clear();
    debug_sides_rel(out, SidesRel{});
    EXPECT_EQ(out, "Sides::splat(None)");
    SidesRel mixed = SidesRel::splat(rel_pt(2));
    mixed.bottom = std::nullopt;
    out.clear();
    debug_sides_rel(out, mixed);
    EXPECT_EQ(out,
              "Sides { left: Some(2.0pt), top: Some(2.0pt), right: Some(2.0pt), bottom: "
              "None }");
    // Shows both levels of the optional: Some for a side that is set, None for the missing stroke
    // inside it.
    out.clear();
    debug_sides_stroke(out, sides_stroke_splat(std::nullopt));
    EXPECT_EQ(out, "Sides::splat(Some(None))");
}

TEST(Sides, ResolveAgainstASize) {
    SidesResolved sides;
    // Left and right ratios are taken of the width, top and bottom ones of the height. Left is
    // half of 100, so 50; top is half of 10 plus 1, so 6; right and bottom keep their zero
    // default.
    sides.left = {Ratio::from(0.5), AbsoluteLength::zero()};
    sides.top = {Ratio::from(0.5), AbsoluteLength::pt(1)};
    Dimensions size{AbsoluteLength::pt(100), AbsoluteLength::pt(10)};
    Sides<AbsoluteLength> got = sides_rel_resolve(sides, size);
    EXPECT_DOUBLE_EQ(got.left.to_pt(), 50);
    EXPECT_DOUBLE_EQ(got.top.to_pt(), 6);
    EXPECT_DOUBLE_EQ(got.right.to_pt(), 0);
    // A ratio of an infinite width resolves to zero, so that no infinite side reaches the layout.
    Dimensions wide{AbsoluteLength::pt(std::numeric_limits<double>::infinity()),
                    AbsoluteLength::pt(10)};
    EXPECT_DOUBLE_EQ(sides_rel_resolve(sides, wide).left.to_pt(), 0);
    EXPECT_FALSE(sides_rel_is_zero(sides));
    EXPECT_TRUE(sides_rel_is_zero(SidesResolved{}));
}

}  // namespace
}  // namespace quorel
