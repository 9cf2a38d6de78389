// Inline box layout (size, inset, baseline, decoration, clip), the folded
// box properties, and the baseline and script shift of inline frames.
#include <gtest/gtest.h>

#include "flow/fields.hpp"
#include "flow_support.hpp"
#include "layout_test_support.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/inline/box.hpp"
#include "shaping_support.hpp"

namespace quorel::layout {
namespace {

using namespace test;

// Starts each call from the same new 10pt square frame with its baseline 8pt below the top, so
// results of several calls can be compared. The baseline is dereferenced unchecked, which relies
// on the shift leaving it set. A larger result means a lower baseline.
double shifted_baseline(PassContext& engine, const Styles& styles) {
    Frame frame = frame_new_soft(dims(10, 10));
    frame.set_baseline(pt(8));
    shift_inline_frame(engine, frame, chain_of(styles));
    return frame.baseline()->to_pt();
}

TEST(ShiftInlineFrame, BaselineMovesDown) {
    FontHost host;
    PassContext engine{.host = &host};
    Styles styles = font_styles({family(kSerif)});
    EXPECT_DOUBLE_EQ(shifted_baseline(engine, styles), 8);
    // Appended to the same styles, so the second call sees the font and the shift together: 8 + 3
    // = 11.
    push_style_text_baseline(styles, Length::pt(3));
    EXPECT_DOUBLE_EQ(shifted_baseline(engine, styles), 11);
}

TEST(ShiftInlineFrame, SuperscriptRisesByTheFacesOffset) {
    FontHost host;
    PassContext engine{.host = &host};
    ShiftSettings shift;
    shift.kind = ShiftKind::Super;
    shift.typographic = false;
    Styles styles = font_styles({family(kSerif)});
    push_style_text_shift(styles, shift);
    // Read from the face itself, so the expectation doesn't depend on which metrics the serif font
    // carries. The fallback covers a face without superscript metrics.
    const double offset =
        serif(host).metrics().superscript.value_or(ScriptMetrics{0.6, 0.6, 0, 0.5}).vertical_offset;
    // The offset is relative to the font size, hence the factor 10, and rising means subtracting
    // from the baseline. A tolerance is used because the product of a metric and a size need not
    // be exact.
    EXPECT_NEAR(shifted_baseline(engine, styles), 8 - 10 * offset, 1e-9);
    // Without a face the default offset of half an em applies.
    Styles faceless = font_styles({family("no such family")});
    push_style_text_shift(faceless, shift);
    // 8 - 10 × 0.5 = 3: a family that can't be found still gets a shift instead of failing.
    EXPECT_NEAR(shifted_baseline(engine, faceless), 3, 1e-9);
}

// --- Box layout -----------------------------------------------------------------------

struct BoxCase {
    // Evaluated by code_content, and also printed on failure to tell the cases apart.
    const char* code;
    // The space offered to the box; ratios and fractions in the code resolve against it.
    Dimensions region;
    Dimensions size;
};

// Runs with an empty style chain, so only the code and the region decide the size. Half of 200
// gives 100 while the height comes from the empty inner box; 1fr takes the full 70 and 20% of 100
// is 20; an inset of 3pt on both sides makes 20 + 2 × 3 = 26.
TEST(LayoutBox, SizesAgainstTheRegion) {
    Doc doc("");
    const BoxCase cases[] = {
        {"box()", dims(200, 100), dims(0, 0)},
        {"box(width: 2cm)", dims(200, 100), {Length::cm(2).abs, pt(0)}},
        {"box(width: 50%, box(width: 10pt))", dims(200, 100), dims(100, 0)},
        {"box(width: 1fr, height: 20%)", dims(70, 100), dims(70, 20)},
        {"box(inset: (x: 3pt), box(width: 20pt, height: 5pt))", dims(200, 100), dims(26, 5)},
        // Outset grows the decoration, never the frame.
        {"box(width: 10pt, height: 10pt, outset: 5pt, fill: red)", dims(200, 100), dims(10, 10)},
    };
    for (const BoxCase& c : cases) {
        auto frame =
            layout_box(code_content(c.code), doc.engine, Locator{}, StyleChain{}, c.region);
        // Fatal, since the next lines dereference the frame.
        ASSERT_TRUE(frame.has_value()) << c.code;
        EXPECT_EQ(frame->size(), c.size) << c.code;
        EXPECT_EQ(frame->kind(), FrameMode::hard) << c.code;
    }
}

// A relative inset is a share of the finished box, so an automatic width would have to solve w =
// body + ratio × w. At 50% + 50% the divisor 1 - ratio is zero, and at 70% + 60% it is negative,
// so neither has a usable solution.
TEST(LayoutBox, InsetRatiosOfAWholeAxisGrowByTheAbsolutePartsAlone) {
    Doc doc("");
    for (const char* code : {"box(inset: 50%, box(width: 10pt, height: 4pt))",
                             "box(inset: (left: 70%, right: 60%, y: 2pt), box(width: 10pt, "
                             "height: 4pt))"}) {
        auto frame =
            layout_box(code_content(code), doc.engine, Locator{}, StyleChain{}, dims(200, 100));
        ASSERT_TRUE(frame.has_value()) << code;
        EXPECT_TRUE(frame->size().is_finite()) << code;
    }
    auto tall = layout_box(code_content("box(inset: (left: 70%, right: 60%, y: 2pt), "
                                        "box(width: 10pt, height: 4pt))"),
                           doc.engine, Locator{}, StyleChain{}, dims(200, 100));
    ASSERT_TRUE(tall.has_value());
    // The vertical inset has no ratio and is unaffected by the oversized horizontal ones: 4 + 2 +
    // 2 = 8.
    EXPECT_EQ(tall->height(), pt(8));
}

TEST(LayoutBox, InsetPadsTheBody) {
    Doc doc("");
    // A relative inset is a share of the box: 10% of 100 on either side
    // leaves the body 80 wide.
    auto share = layout_box(code_content("box(width: 50%, inset: 10%, block(width: 100%, "
                                         "height: 5pt, fill: red))"),
                            doc.engine, Locator{}, StyleChain{}, dims(200, 100));
    ASSERT_TRUE(share.has_value());
    // 50% of the region's 200; an inset takes its room inside a given width and doesn't add to it.
    EXPECT_EQ(share->width(), pt(100));
    EXPECT_TRUE(find_width(*share, 80));

    auto padded = layout_box(code_content("box(inset: (x: 3pt), block(width: 20pt, height: "
                                          "5pt, fill: red))"),
                             doc.engine, Locator{}, StyleChain{}, dims(200, 100));
    ASSERT_TRUE(padded.has_value());
    std::optional<Point> body = find_width(*padded, 20);
    ASSERT_TRUE(body);
    // Only the left inset moves the body here. With x alone given, the vertical insets are zero
    // and the body stays at the top.
    EXPECT_EQ(*body, at(3, 0));
}

TEST(LayoutBox, BaselineShiftsUpByAShareOfTheHeight) {
    Doc doc("");
    auto frame = layout_box(code_content("box(height: 50pt, baseline: 40%)"), doc.engine, Locator{},
                            StyleChain{}, dims(200, 100));
    ASSERT_TRUE(frame.has_value());
    ASSERT_TRUE(frame->baseline());
    // The share is measured up from the bottom edge, the stored baseline down from the top: 50 -
    // 40% of 50 = 30.
    EXPECT_EQ(*frame->baseline(), pt(30));
    auto plain = layout_box(code_content("box(height: 50pt)"), doc.engine, Locator{}, StyleChain{},
                            dims(200, 100));
    ASSERT_TRUE(plain.has_value());
    // Without the property the frame carries no baseline at all, not one equal to its height.
    EXPECT_FALSE(plain->baseline());
}

TEST(LayoutBox, DecorationAndClip) {
    Doc doc("");
    // Nothing to draw: no item at all.
    auto bare = layout_box(code_content("box(width: 10pt, height: 10pt)"), doc.engine, Locator{},
                           StyleChain{}, dims(200, 100));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->item_count(), 0u);

    // The clipped body becomes a group with a clip outline, the fill is
    // drawn below it.
    auto clipped = layout_box(code_content("box(width: 20pt, height: 10pt, fill: red, radius: "
                                           "3pt, clip: true, box(width: 40pt, height: 40pt, "
                                           "fill: blue))"),
                              doc.engine, Locator{}, StyleChain{}, dims(200, 100));
    ASSERT_TRUE(clipped.has_value());
    // The 40pt body overflows, yet the frame keeps the size the box was given.
    EXPECT_EQ(clipped->size(), dims(20, 10));
    // Guards the two indexed reads below.
    ASSERT_GE(clipped->item_count(), 2u);
    EXPECT_NE(clipped->items()[0].second.shape(), nullptr);
    const GroupEntry* group = clipped->items()[1].second.group();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->clip.has_value());
}

// --- Folded box properties ---------------------------------------------------------

// The value one field of an evaluated box holds, for set rules made by hand.
template <FieldId F>
element_field_type<BoxElem, F> own_field(const std::string& code) {
    // Held in a local because the box below is a reference into it.
    Content c = code_content(code);
    const BoxElem& box = *content_as<BoxElem>(c);
    // The empty chain keeps other set rules out of the value, leaving what the code itself gives.
    return resolved_field<BoxElem, F>(box, StyleChain{});
}

// Stores the value under the box's record and field id, so lookups through a chain find it. F
// fixes the value's type at compile time.
template <FieldId F>
void set_box(Styles& styles, element_field_type<BoxElem, F> value) {
    push_style_property(styles, BoxElem::record(), F, std::move(value));
}

// Constants, because they serve as template arguments.
constexpr FieldId kStroke = element_field_id<BoxElem>("stroke");
constexpr FieldId kInset = element_field_id<BoxElem>("inset");
constexpr FieldId kFill = element_field_id<BoxElem>("fill");

TEST(FoldedBox, StrokesFoldSideBySide) {
    Styles outer, inner;
    set_box<kStroke>(outer, own_field<kStroke>("box(stroke: (top: red))"));
    set_box<kStroke>(inner, own_field<kStroke>("box(stroke: 2pt)"));
    StyleChain base = chain_of(outer);
    StyleChain chain = base.chain(inner);

    // Three levels meet here: the box's own sides, then the inner 2pt for all sides, then the
    // outer red top. Left becomes blue from the box with 2pt from the inner rule; top takes 2pt
    // from the inner rule and red from the outer one.
    Content own = code_content("box(stroke: (left: blue, right: none))");
    SidesStroke sides = fields::box_stroke_folded(*content_as<BoxElem>(own), chain);
    // Each side is optional twice: the outer level says whether anything was set, the inner one
    // whether that is a stroke or an explicit none.
    ASSERT_TRUE(sides.left && *sides.left && sides.top && *sides.top);
    EXPECT_EQ(repr_stroke(**sides.left), "2pt + rgb(\"#0074d9\")");
    EXPECT_EQ(repr_stroke(**sides.top), "2pt + rgb(\"#ff4136\")");
    // An own none stays none; the bottom has the thickness and no paint.
    ASSERT_TRUE(sides.right);
    EXPECT_FALSE(*sides.right);
    ASSERT_TRUE(sides.bottom && *sides.bottom);
    EXPECT_EQ(repr_stroke(**sides.bottom), "2pt");

    // Nothing set anywhere: all four unset.
    Content plain = code_content("box()");
    SidesStroke unset = fields::box_stroke_folded(*content_as<BoxElem>(plain), StyleChain{});
    // Tests the outer level only, so an explicit none on a side would fail here.
    EXPECT_FALSE(unset.left || unset.top || unset.right || unset.bottom);
}

// A none yields to a stroke set further in, and folding carries on past it: the dotted pattern
// comes from the inner rule, paint and thickness from the outer one. Compare the test above, where
// the none is innermost and wins.
TEST(FoldedBox, ANoneBetweenTwoStrokesHidesNothingFurtherOut) {
    Styles outer, middle, inner;
    set_box<kStroke>(outer, own_field<kStroke>("box(stroke: (left: 3pt + blue))"));
    set_box<kStroke>(middle, own_field<kStroke>("box(stroke: (left: none))"));
    set_box<kStroke>(inner, own_field<kStroke>("box(stroke: (left: (dash: \"dotted\")))"));
    StyleChain base = chain_of(outer);
    StyleChain between = base.chain(middle);
    StyleChain chain = between.chain(inner);
    Content plain = code_content("box()");
    SidesStroke sides = fields::box_stroke_folded(*content_as<BoxElem>(plain), chain);
    ASSERT_TRUE(sides.left && *sides.left);
    EXPECT_EQ(repr_stroke(**sides.left),
              "(paint: rgb(\"#0074d9\"), thickness: 3pt, dash: (array: (\"dot\", 2pt), phase: "
              "0pt))");
}

TEST(FoldedBox, InsetsFoldPerSideAndFillsDoNot) {
    Styles outer, inner;
    set_box<kInset>(outer, own_field<kInset>("box(inset: 2pt)"));
    set_box<kInset>(inner, own_field<kInset>("box(inset: (left: 5pt))"));
    StyleChain base = chain_of(outer);
    StyleChain chain = base.chain(inner);
    Content plain = code_content("box()");
    const BoxElem& box = *content_as<BoxElem>(plain);
    // The resolved form has a plain value per side, while box_inset_folded below keeps unset sides
    // apart from zero ones.
    SidesResolved inset = fields::box_inset(box, chain);
    // The inner rule names only the left side, so the other three fall through to the outer 2pt.
    EXPECT_EQ(inset.left.abs, pt(5));
    EXPECT_EQ(inset.top.abs, pt(2));
    EXPECT_EQ(inset.right.abs, pt(2));
    EXPECT_EQ(inset.bottom.abs, pt(2));
    SidesRel none = fields::box_inset_folded(box, StyleChain{});
    EXPECT_FALSE(none.left || none.top || none.right || none.bottom);

    Styles red, blue;
    set_box<kFill>(red, own_field<kFill>("box(fill: red)"));
    set_box<kFill>(blue, own_field<kFill>("box(fill: blue)"));
    StyleChain reds = chain_of(red);
    // A fill is replaced as a whole: the innermost blue wins and nothing of the red remains.
    std::optional<Paint> fill = fields::box_fill(box, reds.chain(blue));
    ASSERT_TRUE(fill);
    EXPECT_EQ(repr_paint(*fill), "rgb(\"#0074d9\")");
    EXPECT_FALSE(fields::box_fill(box, StyleChain{}));
}

}  // namespace
}  // namespace quorel::layout
