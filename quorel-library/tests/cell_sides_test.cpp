// A cell's per-side strokes: the cast and its key precedence, reading back,
// folds, resolution at the text size and the debug text.
#include "quorel/layout/grid/cell_sides.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {
namespace {

// Field id of the text size, looked up by name at compile time. One test below sets it properly
// and another stores a value of the wrong type under it.
constexpr FieldId kTextSize = element_field_id<TextElem>("size");
const Color kRed = Color::rgb(1.0f, 0.0f, 0.0f);
const char* const kValidSides =
    R"(valid keys are "left", "top", "right", "bottom", "x", "y", and "rest")";

Value pt(double n) {
    return Value(Length::pt(n));
}
// The pairs arrive by value so each value can be moved into the dictionary instead of copied
// again.
Value dict(std::vector<std::pair<std::string, Value>> pairs) {
    Dictionary d = dictionary_new();
    for (auto& [key, value] : pairs) dictionary_insert(d, SharedString(key), std::move(value));
    return Value(std::move(d));
}
std::string repr(const Value& v) {
    return std::string(repr_value(v).view());
}
template <class T>
std::string error_of(const HintedMessageResult<T>& result) {
    // A success gives a marker text instead of reading an error that is not there. On failure only
    // the first message is shown, so hints do not take part in the comparisons.
    if (result) return "<no error>";
    return std::string(result.error()[0].view());
}

// "-" unset, "none", or the stroke's repr.
std::string side(const SideSharedStroke& s) {
    // The two optional levels mean different things: an empty outer one is a side nobody set, an
    // empty inner one is a side set to none. Folding treats them differently, so they must print
    // differently.
    if (!s) return "-";
    if (!*s) return "none";
    return repr(stroke_into_value(***s));
}
std::string sides(const SidesSharedStroke& s) {
    return side(s.left) + " | " + side(s.top) + " | " + side(s.right) + " | " + side(s.bottom);
}

// Only the thickness is set and the other fields keep their default, auto, so a fold can still
// fill them from the outer stroke.
SharedStroke thick(double n) {
    Stroke s;
    s.thickness = Smart<Length>::of(Length::pt(n));
    return SharedStroke::make(std::move(s));
}
SharedStroke thick_em(double em) {
    Stroke s;
    s.thickness = Smart<Length>::of(Length::ems(em));
    return SharedStroke::make(std::move(s));
}
SharedStroke painted(Color c) {
    Stroke s;
    s.paint = Smart<Paint>::of(Paint(c));
    return SharedStroke::make(std::move(s));
}
SideSharedStroke given(SharedStroke s) {
    return SideSharedStroke(std::optional<SharedStroke>(std::move(s)));
}
// A set side holding no stroke. This is not the same as std::nullopt, which leaves the side unset.
SideSharedStroke none_side() {
    return SideSharedStroke(std::optional<SharedStroke>());
}

TEST(CellSides, CastKeyPrecedence) {
    struct Case {
        Value input;
        const char* want;  // left | top | right | bottom
    };
    std::vector<Case> cases;
    // Later keys win over broader ones: rest puts 1pt on all four sides, x replaces left and right
    // with 2pt, then top replaces its side with none. Only bottom keeps the 1pt of rest.
    cases.push_back({dict({{"rest", pt(1)}, {"x", pt(2)}, {"top", Value(NoneValue{})}}),
                     "2pt | none | 2pt | 1pt"});
    // y covers top and bottom and left has its own key. Nothing names the right side and there is
    // no rest, so it stays unset.
    cases.push_back({dict({{"y", pt(3)}, {"left", pt(1)}}), "1pt | 3pt | - | 3pt"});
    cases.push_back(
        {dict({{"rest", pt(4)}, {"left", Value(NoneValue{})}}), "none | 4pt | 4pt | 4pt"});
    // An empty dictionary sets no side at all, while the none value in the next case sets all four
    // to none.
    cases.push_back({dict({}), "- | - | - | -"});
    cases.push_back({Value(NoneValue{}), "none | none | none | none"});
    cases.push_back({pt(1), "1pt | 1pt | 1pt | 1pt"});
    cases.push_back(
        {Value(kRed), "rgb(\"#ff0000\") | rgb(\"#ff0000\") | rgb(\"#ff0000\") | rgb(\"#ff0000\")"});
    for (Case& c : cases) {
        // The text is taken before the cast because the input is moved into it, and a failure
        // message still needs it.
        std::string shown = repr(c.input);
        auto result = cast_sides_stroke(std::move(c.input));
        ASSERT_TRUE(result) << shown << ": " << error_of(result);
        EXPECT_EQ(sides(*result), c.want) << shown;
    }
}

TEST(CellSides, OneStrokeForAllSidesIsOneAllocation) {
    auto result = cast_sides_stroke(dict({{"paint", Value(kRed)}, {"thickness", pt(2)}}));
    ASSERT_TRUE(result) << error_of(result);
    const SharedStroke& left = **result->left;
    EXPECT_EQ(repr(stroke_into_value(*left)), "2pt + rgb(\"#ff0000\")");
    // Pointer equality is stronger than equal strokes: it shows that the sides hold one allocation
    // rather than four equal copies.
    for (const auto* s : {&result->top, &result->right, &result->bottom})
        EXPECT_TRUE(ptr_eq(left, ***s));
    // Four holders are the four sides. The name left is a reference and adds none, so a higher
    // count would mean a stray copy is still alive.
    EXPECT_EQ(left.use_count(), 4u);
    // A dictionary side shares the stroke it falls back to.
    auto rest = cast_sides_stroke(dict({{"rest", pt(1)}, {"top", pt(2)}}));
    ASSERT_TRUE(rest);
    EXPECT_TRUE(ptr_eq(**rest->left, **rest->right));
    EXPECT_TRUE(ptr_eq(**rest->left, **rest->bottom));
    EXPECT_FALSE(ptr_eq(**rest->left, **rest->top));
}

TEST(CellSides, CastErrors) {
    struct Case {
        Value input;
        std::string want;
    };
    std::vector<Case> cases;
    // The key left makes this a dictionary of sides, and there paint is no longer a valid key even
    // though it would be one for a single stroke.
    cases.push_back({dict({{"left", pt(1)}, {"paint", Value(kRed)}}),
                     std::string(R"(unexpected key "paint", )") + kValidSides});
    // The first failing key in the order rest, x, y, left, ... decides.
    cases.push_back({dict({{"left", Value(AutoValue{})}, {"rest", Value(int64_t(5))}}),
                     "expected length, color, gradient, tiling, dictionary, stroke, or none, "
                     "found integer"});
    // y is cast before left although left is written first, so the message names the boolean and
    // not auto.
    cases.push_back({dict({{"left", Value(AutoValue{})}, {"y", Value(true)}}),
                     "expected length, color, gradient, tiling, dictionary, stroke, or none, "
                     "found boolean"});
    cases.push_back({Value(AutoValue{}),
                     "expected length, color, gradient, tiling, dictionary, stroke, or none, "
                     "found auto"});
    // Without side keys a dictionary is one stroke, whose cast knows its keys.
    cases.push_back({dict({{"thickness", pt(1)}, {"width", pt(1)}}), ""});
    for (Case& c : cases) {
        std::string shown = repr(c.input);
        auto result = cast_sides_stroke(std::move(c.input));
        // An empty expectation marks the case where only the offending key has to appear in the
        // message, since the rest of the text belongs to the stroke's own cast.
        if (c.want.empty()) {
            EXPECT_FALSE(result) << shown;
            EXPECT_NE(error_of(result).find("width"), std::string::npos) << error_of(result);
        } else {
            EXPECT_EQ(error_of(result), c.want) << shown;
        }
    }
}

// Reading back picks the shortest form: four equal sides give one value, otherwise a dictionary
// lists the sides that are set. A none side keeps its key while an unset one is left out.
TEST(CellSides, ReadsBack) {
    auto four = cast_sides_stroke(pt(1));
    EXPECT_EQ(repr(sides_stroke_into_value(*four)), "1pt");
    auto mixed = cast_sides_stroke(dict({{"left", pt(1)}, {"bottom", Value(NoneValue{})}}));
    EXPECT_EQ(repr(sides_stroke_into_value(*mixed)), "(left: 1pt, bottom: none)");
    auto unset = cast_sides_stroke(dict({}));
    EXPECT_EQ(repr(sides_stroke_into_value(*unset)), "(:)");
    auto nothing = cast_sides_stroke(Value(NoneValue{}));
    EXPECT_EQ(repr(sides_stroke_into_value(*nothing)), "none");
}

TEST(CellSides, Folds) {
    SidesSharedStroke outer = SidesSharedStroke::splat(given(thick(2)));
    SidesSharedStroke inner;
    inner.left = none_side();
    // Red without a thickness. The fold takes the missing 2pt from the outer stroke and gives 2pt
    // red, while the unset right and bottom take the outer stroke whole.
    inner.top = given(painted(kRed));
    SidesSharedStroke folded = fold_sides_shared_stroke(inner, outer);
    EXPECT_EQ(sides(folded), "none | 2pt + rgb(\"#ff0000\") | 2pt | 2pt");
    // The shared outer stroke is copied, not changed.
    EXPECT_EQ(sides(outer), "2pt | 2pt | 2pt | 2pt");
    EXPECT_EQ(sides(inner), "none | rgb(\"#ff0000\") | - | -");

    // A stroke over an outer none stays; an inner none removes an outer stroke.
    SidesSharedStroke nones = SidesSharedStroke::splat(none_side());
    EXPECT_EQ(sides(fold_sides_shared_stroke(SidesSharedStroke::splat(given(thick(1))), nones)),
              "1pt | 1pt | 1pt | 1pt");
    EXPECT_EQ(sides(fold_sides_shared_stroke(nones, outer)), "none | none | none | none");

    // An inner stroke nobody else holds folds like a shared one.
    SidesSharedStroke alone;
    // This stroke has a single holder and is moved into the fold, so the fold may change it in
    // place. Its 3pt must still win over the outer 2pt.
    alone.left = given(thick(3));
    EXPECT_EQ(sides(fold_sides_shared_stroke(std::move(alone), outer)), "3pt | 2pt | 2pt | 2pt");
}

TEST(CellSides, ResolvesAtTheTextSize) {
    Styles ten;
    push_style<TextElem, kTextSize>(ten, TextSize{Length::pt(10)});
    StyleChain root;
    StyleChain chain = root.chain(ten);

    // Half an em at a text size of 10pt resolves to 5pt. One splat stroke is shared by the sides
    // that are not replaced below.
    SidesSharedStroke sides_in = SidesSharedStroke::splat(given(thick_em(0.5)));
    sides_in.right = none_side();
    sides_in.bottom = std::nullopt;
    SidesResolvedStroke out = resolve_cell_stroke_sides(sides_in, chain);
    ASSERT_TRUE(out.left && *out.left);
    EXPECT_EQ(*(**out.left)->thickness.custom, AbsoluteLength::pt(5));
    // Sides that shared one stroke share its resolved box.
    EXPECT_TRUE(ptr_eq(**out.left, **out.top));
    // The right side is set to none and the bottom is unset, and resolving must keep the two
    // apart.
    ASSERT_TRUE(out.right);
    EXPECT_FALSE(*out.right);
    EXPECT_FALSE(out.bottom);

    // Resolved sides fold like unresolved ones.
    SidesResolvedStroke inner;
    inner.left = SideResolvedStroke(std::optional<SharedAbsStroke>());
    SidesResolvedStroke folded = fold_sides_resolved_stroke(inner, out);
    ASSERT_TRUE(folded.left);
    EXPECT_FALSE(*folded.left);
    EXPECT_EQ(*(**folded.top)->thickness.custom, AbsoluteLength::pt(5));
}

TEST(CellSides, ZeroEmReadsNoStyles) {
    // A text size of the wrong type fails any read of it.
    Styles broken;
    push_style_property<bool>(broken, TextElem::record(), kTextSize, true);
    StyleChain root;
    StyleChain chain = root.chain(broken);
    SidesResolvedStroke out =
        resolve_cell_stroke_sides(SidesSharedStroke::splat(given(thick_em(0))), chain);
    EXPECT_EQ(*(**out.left)->thickness.custom, AbsoluteLength::zero());
    // The same styles with 1em do throw, which proves that the 0em case above passed because it
    // skipped the lookup.
    EXPECT_THROW(resolve_cell_stroke_sides(SidesSharedStroke::splat(given(thick_em(1))), chain),
                 InternalError);
}

TEST(CellSides, DebugText) {
    // The same string receives each text in turn, so it is cleared between calls to keep the
    // results apart.
    std::string out;
    sides_stroke_debug(out, SidesSharedStroke::splat(none_side()));
    EXPECT_EQ(out, "Sides::splat(Some(None))");
    out.clear();
    sides_stroke_debug(out, SidesSharedStroke{});
    EXPECT_EQ(out, "Sides::splat(None)");
    out.clear();
    SidesSharedStroke two;
    // Sides that differ switch the text from the splat form to the one naming all four sides, with
    // Some(None) for none and None for unset.
    two.left = given(thick(1));
    two.top = none_side();
    sides_stroke_debug(out, two);
    EXPECT_EQ(out,
              "Sides { left: Some(Some(Stroke { paint: Auto, thickness: Custom(1pt), cap: Auto, "
              "join: Auto, dash: Auto, miter_limit: Auto })), top: Some(None), right: None, "
              "bottom: None }");
}

}  // namespace
}  // namespace quorel
