// Per-cell settings: casts of the four settings and of track size lists,
// folds and the lookup for one cell (values, arrays, functions); the folds
// along a style chain and the boxed style values are in
// cellwise_styles_test.cpp.
#include "quorel/layout/grid/cellwise.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "call_support.hpp"
#include "cellwise_support.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/track_sizings.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_field_ops.hpp"

namespace quorel {
namespace {

using namespace cellwise_support;
using testing::Harness;

constexpr FieldId kTextSize = element_field_id<TextElem>("size");

// --- Casts -----------------------------------------------------------------------------

TEST(Cellwise, CastErrorsNameTheSettingOrTheItem) {
    // An item's error lists the forms an item may take, without array or function, since these are
    // accepted only at the top level. The first item is valid, so the message comes from the
    // second.
    EXPECT_EQ(error_of(cast_cellwise_fill(array({Value(kRed), Value(int64_t(5))}))),
              "expected color, gradient, tiling, or none, found integer");
    EXPECT_EQ(error_of(cast_cellwise_fill(Value(AutoValue{}))),
              "expected color, gradient, tiling, none, array, or function, found auto");
    EXPECT_EQ(error_of(cast_cellwise_inset(Value(int64_t(1)))),
              "expected relative length, dictionary, array, or function, found integer");
    // None is a valid item for fill and stroke but not for inset, where a missing distance has no
    // such spelling.
    EXPECT_EQ(error_of(cast_cellwise_inset(array({pt(1), Value(NoneValue{})}))),
              "expected relative length or dictionary, found none");
    // Alignment is the reverse of fill here: it takes auto and refuses none.
    EXPECT_EQ(error_of(cast_cellwise_align(array({Value(int64_t(1))}))),
              "expected alignment or auto, found integer");
    EXPECT_EQ(error_of(cast_cellwise_align(Value(NoneValue{}))),
              "expected alignment, auto, array, or function, found none");
    EXPECT_EQ(error_of(cast_cellwise_stroke(Value(AutoValue{}))),
              "expected length, color, gradient, tiling, dictionary, stroke, none, array, or "
              "function, found auto");
    EXPECT_EQ(error_of(cast_cellwise_stroke(array({pt(1), Value(AutoValue{})}))),
              "expected length, color, gradient, tiling, dictionary, stroke, or none, found auto");
}

TEST(Cellwise, CastForms) {
    // A function is kept, never called.
    seen = {};
    auto fill = cast_cellwise_fill(Value(func_of(kNoFill)));
    ASSERT_TRUE(fill);
    ASSERT_TRUE(fill->as_func());
    // The cast keeps the function's span, which later serves as the place of errors raised by its
    // result.
    EXPECT_EQ(fill->as_func()->span, kFuncSpan);
    EXPECT_EQ(seen.calls, 0);

    // Auto is a proper single value of this setting, so it shows up through as_value and not as
    // something absent.
    auto align = cast_cellwise_align(Value(AutoValue{}));
    ASSERT_TRUE(align && align->as_value());
    EXPECT_TRUE(align->as_value()->is_auto());
    auto aligns = cast_cellwise_align(
        array({alignment_value(Alignment::h(HAlignment::Left)), Value(AutoValue{})}));
    ASSERT_TRUE(aligns && aligns->as_array());
    EXPECT_EQ(aligns->as_array()->size(), 2u);

    // The key "x" sets left and right together. Top and bottom stay unset and are left out when
    // the value is read back, which differs from setting them to zero.
    auto inset = cast_cellwise_inset(dict({{"x", pt(2)}}));
    ASSERT_TRUE(inset && inset->as_value());
    EXPECT_EQ(repr(cellwise_into_value(*inset)), "(left: 0% + 2pt, right: 0% + 2pt)");

    auto stroke = cast_cellwise_stroke(dict({{"top", pt(1)}}));
    ASSERT_TRUE(stroke && stroke->as_value());
    auto made = cast_cellwise_stroke(stroke_into_value(Stroke{}));
    ASSERT_TRUE(made && made->as_value());
    // An empty array stays an array; it does not collapse into a single value or an error.
    auto empty = cast_cellwise_stroke(array({}));
    ASSERT_TRUE(empty && empty->as_array());
    EXPECT_TRUE(empty->as_array()->empty());

    // Reading back: a value as itself, a function as itself, an array item by item.
    EXPECT_EQ(
        repr(cellwise_into_value(*cast_cellwise_fill(array({Value(kRed), Value(NoneValue{})})))),
        "(rgb(\"#ff0000\"), none)");
    EXPECT_EQ(repr(cellwise_into_value(*fill)), "no-fill");
    // A stroke with nothing but a thickness reads back as the bare length, not as a dictionary.
    EXPECT_EQ(repr(cellwise_into_value(*cast_cellwise_stroke(pt(2)))), "2pt");
}

TEST(TrackSizings, Casts) {
    struct Case {
        Value input;
        const char* want;  // the tracks, or the error
    };
    // An integer n stands for n auto tracks and must be at least 1. The two large inputs bracket
    // the upper limit: 65536 is accepted and 100000 is refused.
    std::vector<Case> cases;
    cases.push_back({Value(int64_t(3)), "Auto Auto Auto"});
    cases.push_back({Value(int64_t(0)), "number must be positive"});
    cases.push_back({Value(int64_t(-1)), "number must be positive"});
    cases.push_back({Value(int64_t(65536)), "65536 tracks"});
    cases.push_back({Value(int64_t(100000)), "number too large"});
    cases.push_back({Value(Fraction::from(1)), "Fr(1.0fr)"});
    cases.push_back({Value(AutoValue{}), "Auto"});
    cases.push_back(
        {array({Value(AutoValue{}), Value(Fraction::from(2)), Value(Ratio::percent(30))}),
         "Auto Fr(2.0fr) Rel(30.0%)"});
    // The item error leaves out integer and array, because a count or a nested list makes sense
    // only for the whole argument. The float case at the end shows the longer list.
    cases.push_back({array({pt(1), pt(2), Value(SharedString("a"))}),
                     "expected auto, relative length, or fraction, found string"});
    // An empty array is accepted and gives no tracks, hence the empty text, whereas the integer 0
    // is an error.
    cases.push_back({array({}), ""});
    cases.push_back(
        {Value(1.5), "expected auto, relative length, fraction, integer, or array, found float"});
    for (Case& c : cases) {
        // Taken before the cast, because the input is moved away on the next line and the failure
        // message still needs it.
        std::string shown = repr(c.input);
        auto result = cast_track_sizings(std::move(c.input));
        std::string got;
        if (!result) {
            got = error_of(result);
        } else if (result->sizes.size() > 10) {
            // Long lists are shown by their count, so the 65536 case does not build and compare a
            // huge string.
            got = std::to_string(result->sizes.size()) + " tracks";
        } else {
            for (const SizeSpec& s : result->sizes) got += (got.empty() ? "" : " ") + s.debug();
        }
        EXPECT_EQ(got, c.want) << shown;
    }
    // Four tracks stay inline.
    auto four = cast_track_sizings(Value(int64_t(4)));
    ASSERT_TRUE(four);
    EXPECT_EQ(four->sizes.capacity(), 4u);
}

// --- Folds -------------------------------------------------------------------------------

TEST(Cellwise, FoldsOnlyTwoSingleValues) {
    // Both helpers dereference the cast unchecked, so they take valid input only.
    auto inset = [](Value v) { return *cast_cellwise_inset(std::move(v)); };
    auto stroke = [](Value v) { return *cast_cellwise_stroke(std::move(v)); };
    // Used as an inset although it answers with none: folding looks at the kind of setting and
    // does not call the function.
    Value func = Value(func_of(kNoFill));

    // An inner function replaces an outer value, and the other way round.
    EXPECT_TRUE(fold_celled_sides(inset(func), inset(pt(5))).as_func());
    // The first argument is the inner setting, the second the outer. A function's result is not
    // known here, so it cannot fill the three sides the inner value leaves unset, and only left
    // remains.
    EXPECT_EQ(
        repr(cellwise_into_value(fold_celled_sides(inset(dict({{"left", pt(1)}})), inset(func)))),
        "(left: 0% + 1pt)");
    // Two single values fold side by side: left keeps the inner 1pt, and the other three take the
    // outer 5pt.
    EXPECT_EQ(
        repr(cellwise_into_value(fold_celled_sides(inset(dict({{"left", pt(1)}})), inset(pt(5))))),
        "(left: 0% + 1pt, top: 0% + 5pt, right: 0% + 5pt, bottom: 0% + 5pt)");

    // Strokes fold inside a side as well. The top keeps its inner thickness of 2pt and gains the
    // outer red, while the sides missing from the inner dictionary take the outer stroke
    // unchanged.
    EXPECT_EQ(repr(cellwise_into_value(
                  fold_celled_sides_stroke(stroke(dict({{"top", pt(2)}})), stroke(Value(kRed))))),
              "(left: rgb(\"#ff0000\"), top: 2pt + rgb(\"#ff0000\"), right: rgb(\"#ff0000\"), "
              "bottom: rgb(\"#ff0000\"))");
    // An explicit none counts as set, so the outer 1pt does not replace it. Only the absent sides
    // are filled.
    EXPECT_EQ(repr(cellwise_into_value(fold_celled_sides_stroke(
                  stroke(dict({{"left", Value(NoneValue{})}})), stroke(pt(1))))),
              "(left: none, top: 1pt, right: 1pt, bottom: 1pt)");
    // An array and a value swap whole.
    Value two = array({pt(1), pt(2)});
    EXPECT_EQ(repr(cellwise_into_value(fold_celled_sides_stroke(stroke(pt(3)), stroke(two)))),
              "3pt");
    EXPECT_EQ(repr(cellwise_into_value(fold_celled_sides_stroke(stroke(two), stroke(pt(3))))),
              "(1pt, 2pt)");

    // Fill and alignment are never folded: the innermost setting decides.
    static_assert(StyleFoldable<CellwiseInset> && StyleFoldable<CellwiseStroke>);
    // Checked at compile time: making either type foldable stops this test from building.
    static_assert(!StyleFoldable<CellwiseFill> && !StyleFoldable<CellwiseAlign>);
}

// --- Lookup ------------------------------------------------------------------------------

TEST(Cellwise, LookupOfValuesAndArrays) {
    Harness h;
    StyleChain chain;
    auto fill = *cast_cellwise_fill(array({Value(kRed), Value(kBlue)}));
    for (uint64_t y = 0; y < 2; ++y) {
        // The column picks the item, wrapping round at the array's size: with two items, column 2
        // gives item 0, red again. The row plays no part, so both rows read alike.
        std::string row;
        for (uint64_t x = 0; x < 3; ++x) {
            auto paint = evaluate_cellwise_setting(fill, h.engine, chain, x, y);
            ASSERT_TRUE(paint && *paint);
            row += paints_equal(**paint, Paint(kRed)) ? "red " : "blue ";
        }
        EXPECT_EQ(row, "red blue red ");
    }
    // With no items there is nothing to wrap round to, so the empty case needs its own answer. For
    // a fill the lookup succeeds and holds no paint.
    auto empty = *cast_cellwise_fill(array({}));
    auto nothing = evaluate_cellwise_setting(empty, h.engine, chain, 4, 1);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);

    // The other settings have their own empty answer: an inset with no side set, and auto for
    // alignment.
    auto inset = *cast_cellwise_inset(array({}));
    auto unset = evaluate_cellwise_setting(inset, h.engine, chain, 0, 0);
    ASSERT_TRUE(unset);
    EXPECT_FALSE(unset->left || unset->top || unset->right || unset->bottom);
    auto align = *cast_cellwise_align(array({}));
    EXPECT_TRUE(evaluate_cellwise_setting(align, h.engine, chain, 0, 0)->is_auto());
}

TEST(Cellwise, LookupCallsTheFunction) {
    Harness h;
    Styles ten;
    push_style<TextElem, kTextSize>(ten, TextSize{Length::pt(10)});
    StyleChain root;
    StyleChain chain = root.chain(ten);
    seen = {};
    auto align = *cast_cellwise_align(Value(func_of(kCenterFirstRow)));
    // Column 1 in rows 0 and 1. The function centers row 0 only, so a swap of x and y would center
    // neither cell and show up here.
    auto first = evaluate_cellwise_setting(align, h.engine, chain, 1, 0);
    auto second = evaluate_cellwise_setting(align, h.engine, chain, 1, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first->custom, Alignment::h(HAlignment::Center));
    EXPECT_EQ(*second->custom, Alignment::h(HAlignment::Left));
    // Two different cells mean two calls; the first answer is not reused for the second.
    EXPECT_EQ(seen.calls, 2);
    // Two integers, their items and the list all at the function's span;
    // the grid's styles and no location.
    ASSERT_EQ(seen.args.size(), 2u);
    // These are the arguments of the second call, x = 1 and y = 1, since each call replaces what
    // the one before it recorded.
    EXPECT_EQ(repr(seen.args[0]), "1");
    EXPECT_EQ(repr(seen.args[1]), "1");
    for (NodeSpan span : seen.spans) EXPECT_EQ(span, kFuncSpan);
    EXPECT_EQ(seen.list_span, kFuncSpan);
    EXPECT_TRUE(seen.styles);
    EXPECT_FALSE(seen.location);

    // A position past the integers arrives as a float.
    ASSERT_TRUE(evaluate_cellwise_setting(*cast_cellwise_fill(Value(func_of(kNoFill))), h.engine,
                                          chain, uint64_t(1) << 63, 0));
    // The column 2^63 is one more than the largest int64_t. The function used here ignores its
    // arguments, so receiving a float does not upset it.
    EXPECT_TRUE(seen.args[0].is<double>());
}

TEST(Cellwise, LookupFailuresArePassedOn) {
    Harness h;
    StyleChain chain;
    // The function answers with 1pt, which is no paint.
    auto fill = *cast_cellwise_fill(Value(func_of(kOnePoint)));
    auto bad = evaluate_cellwise_setting(fill, h.engine, chain, 0, 0);
    ASSERT_FALSE(bad);
    // What a function returns is cast like an array item, so the message has the item wording
    // without array or function. It is reported at the function's span.
    EXPECT_EQ(bad.error()[0].message.str(),
              "expected color, gradient, tiling, or none, found length");
    EXPECT_EQ(bad.error()[0].span, kFuncSpan);

    // The function's own error comes through with its text unchanged, not wrapped in a cast error.
    auto failing = *cast_cellwise_inset(Value(func_of(kFails)));
    auto boom = evaluate_cellwise_setting(failing, h.engine, chain, 0, 0);
    ASSERT_FALSE(boom);
    EXPECT_EQ(boom.error()[0].message.str(), "boom");
}

TEST(Cellwise, StrokesResolveOncePerGridAndPerCall) {
    Harness h;
    // With a text size of 12pt, 1em resolves to 12pt, which makes the expected numbers below easy
    // to derive.
    Styles twelve;
    push_style<TextElem, kTextSize>(twelve, TextSize{Length::pt(12)});
    StyleChain root;
    StyleChain chain = root.chain(twelve);
    // Looks at the left side only and needs it to be set, not none, and to have a custom
    // thickness.
    auto thickness = [](const SidesResolvedStroke& s) {
        return (**s.left)->thickness.custom->to_pt();
    };

    // A function has no stroke to resolve yet, so it stays a function. The 1em it returns is
    // resolved at the lookup, giving 12.
    auto from_func = resolve_cellwise_stroke(*cast_cellwise_stroke(Value(func_of(kOneEm))), chain);
    ASSERT_TRUE(from_func.as_func());
    auto called = evaluate_cellwise_setting(from_func, h.engine, chain, 0, 0);
    ASSERT_TRUE(called);
    EXPECT_DOUBLE_EQ(thickness(*called), 12);
    // Compares pointers, not contents: the stroke from one call is resolved once and the sides
    // share it.
    EXPECT_TRUE(ptr_eq(**called->left, **called->bottom));

    // Items are resolved before any lookup, each on its own: 1em becomes 12 and 2pt stays 2.
    // Column 2 wraps round to the first item, hence 12, 2, 12.
    auto by_column = resolve_cellwise_stroke(
        *cast_cellwise_stroke(array({Value(Length::ems(1)), pt(2)})), chain);
    ASSERT_TRUE(by_column.as_array());
    std::vector<double> got;
    for (uint64_t x = 0; x < 3; ++x)
        got.push_back(thickness(*evaluate_cellwise_setting(by_column, h.engine, chain, x, 0)));
    EXPECT_EQ(got, (std::vector<double>{12, 2, 12}));

    // A single value is ready without a lookup: 0.5 times 12pt is 6pt.
    auto single = resolve_cellwise_stroke(*cast_cellwise_stroke(Value(Length::ems(0.5))), chain);
    EXPECT_DOUBLE_EQ(thickness(*single.as_value()), 6);
}

// --- Boxed style values ----------------------------------------------------------------

}  // namespace
}  // namespace quorel
