// Block layout, the fragment routines and column geometry, through evaluated
// documents and blocks.
#include <gtest/gtest.h>

#include "flow_support.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/flow/block.hpp"
#include "quorel/layout/flow/compose.hpp"
#include "quorel/layout/hide_element.hpp"

namespace quorel::layout::test {
namespace {

// Neither axis expands, so the width stays at the 0pt an absent body needs instead of filling the
// 200pt region, while the explicit height is kept.
TEST(FlowBlock, EmptyBlockIsAHardFrameOfItsHeight) {
    Doc doc("");
    Content block = code_content("block(height: 30pt)");
    auto frame = layout_single_block(block, doc.engine, Locator{}, StyleChain{},
                                     LayoutRegion{dims(200, 100), {false, false}});
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->size(), dims(0, 30));
    EXPECT_EQ(frame->kind(), FrameMode::hard);
    EXPECT_FALSE(frame->has_items());
}

// Styles on the block itself act on its finished frame: hiding drops the items but keeps the 10pt
// by 20pt size, so the surrounding layout does not shift.
TEST(FlowBlock, ModifiersApplyAroundTheWholeBlock) {
    Doc doc("");
    Styles hide;
    push_style_property<bool>(hide, HideElem::record(), hide_hidden_field, true);
    StyleChain base;
    // The chain refers to `base` and `hide`, so both must outlive the layout call below.
    StyleChain chain = base.chain(hide);
    const Content hidden = sized_block(10, 20);
    FlowSingleBlock block;
    block.element = &hidden;
    block.styles = chain;
    auto frame = block.layout(doc.engine, LayoutRegion{dims(100, 100), {false, false}});
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->size(), dims(10, 20));
    EXPECT_FALSE(frame->has_items());

    const Content visible = sized_block(10, 20);
    FlowSingleBlock shown;
    shown.element = &visible;
    // The same block is asked twice for an identical region; comparing item list pointers
    // afterwards tells a reused frame from one that was laid out again with equal content.
    auto first = shown.layout(doc.engine, LayoutRegion{dims(100, 100), {false, false}});
    auto again = shown.layout(doc.engine, LayoutRegion{dims(100, 100), {false, false}});
    ASSERT_TRUE(first && again);
    EXPECT_TRUE(first->has_items());
    // The second request is the cached frame: the same shared item list.
    EXPECT_EQ(first->item_list().get(), again->item_list().get());
}

// A fixed height fills the regions in order until it is used up: 100pt takes 60pt from the first
// and the remaining 40pt from the 80pt one after it, leaving the last region unused.
TEST(FlowBlock, FixedHeightSpreadsOverRegions) {
    std::vector<AbsoluteLength> backlog{pt(80), pt(80)};
    EXPECT_EQ(distribute_fixed_height(pt(100), regions_of(dims(100, 60), backlog)),
              (std::vector<AbsoluteLength>{pt(60), pt(40)}));
    std::vector<AbsoluteLength> none;
    // With no further region to go on to, the whole 100pt stays in one piece, although it
    // overflows the 60pt region.
    EXPECT_EQ(distribute_fixed_height(pt(100), regions_of(dims(100, 60), none)),
              (std::vector<AbsoluteLength>{pt(100)}));
    // A negative height still yields one piece with that height, so the result is not an empty
    // list.
    EXPECT_EQ(distribute_fixed_height(pt(-5), regions_of(dims(100, 60), backlog)),
              (std::vector<AbsoluteLength>{pt(-5)}));

    Doc doc("");
    // The same heights through the whole block layout: the fragment must have as many frames as
    // the distribution has pieces, at 60pt and 40pt, or one frame of 100pt.
    Content block = code_content("block(height: 100pt, fill: red)");
    auto split = layout_multi_block(block, doc.engine, Locator{}, StyleChain{},
                                    regions_of(dims(100, 60), backlog));
    ASSERT_TRUE(split.has_value());
    ASSERT_EQ(split->size(), 2u);
    EXPECT_EQ((*split)[0].height(), pt(60));
    EXPECT_EQ((*split)[1].height(), pt(40));
    auto whole = layout_multi_block(block, doc.engine, Locator{}, StyleChain{},
                                    regions_of(dims(100, 60), none));
    ASSERT_TRUE(whole.has_value());
    ASSERT_EQ(whole->size(), 1u);
    EXPECT_EQ((*whole)[0].height(), pt(100));
}

// The inset is added on both sides of the body: 50 + 2 × 10 = 70 wide and 20 + 2 × 10 = 40 high,
// with the body moved to (10, 10).
TEST(FlowBlock, InsetPadsTheBody) {
    Doc doc("");
    Content block = code_content("block(inset: 10pt, block(width: 50pt, height: 20pt, fill: red))");
    auto frame = layout_single_block(block, doc.engine, Locator{}, StyleChain{},
                                     LayoutRegion{dims(200, 200), {false, false}});
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->size(), dims(70, 40));
    std::optional<Point> body = find_width(*frame, 50);
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, at(10, 10));

    // Ratios of 100% or more grow the frame by the absolute parts only.
    Content over = code_content(
        "block(inset: (left: 60%, right: 50%, top: 5pt), block(width: 50pt, height: 20pt))");
    // Left and right add up to 110% of the outer width, which would have to equal the body plus
    // more than itself, so no finite width solves it. The ratios are left out; in height, the 5pt
    // top inset and the 20pt body give 25pt.
    auto grown = layout_single_block(over, doc.engine, Locator{}, StyleChain{},
                                     LayoutRegion{dims(200, 200), {false, false}});
    ASSERT_TRUE(grown.has_value());
    EXPECT_TRUE(grown->size().is_finite());
    EXPECT_EQ(grown->height(), pt(25));
}

// The two 50pt high children do not fit together in a 60pt region, so they land in separate
// frames. Both frames take the width of the wider child, 100pt, even though the first holds just
// the 80pt one.
TEST(FlowBlock, AutoWidthBreakableBlockSharesOneWidth) {
    Doc doc("");
    Content block = code_content(
        "block({ block(width: 80pt, height: 50pt, fill: red)\n"
        " block(width: 100pt, height: 50pt, fill: red) })");
    std::vector<AbsoluteLength> backlog{pt(60)};
    auto fragment = layout_multi_block(block, doc.engine, Locator{}, StyleChain{},
                                       regions_of(dims(300, 60), backlog));
    ASSERT_TRUE(fragment.has_value());
    ASSERT_EQ(fragment->size(), 2u);
    EXPECT_EQ((*fragment)[0].width(), pt(100));
    EXPECT_EQ((*fragment)[1].width(), pt(100));
}

// The unbreakable 50pt child does not fit the 20pt region and moves to the 100pt one. The piece
// left behind is empty and must not show the red fill, which would paint a stray strip.
TEST(FlowBlock, FirstEmptyPieceIsNotDecorated) {
    Doc doc("");
    Content block =
        code_content("block(fill: red, block(height: 50pt, width: 10pt, breakable: false))");
    std::vector<AbsoluteLength> backlog{pt(100)};
    LayoutRegions regions = regions_of(dims(100, 20), backlog);
    auto fragment = layout_multi_block(block, doc.engine, Locator{}, StyleChain{}, regions);
    ASSERT_TRUE(fragment.has_value());
    ASSERT_EQ(fragment->size(), 2u);
    EXPECT_FALSE((*fragment)[0].has_items());
    EXPECT_TRUE((*fragment)[1].has_items());
}

// Covers two failures: expanding along an infinite axis, and nesting layouts too deeply.
TEST(FlowBlock, FragmentRoutineErrors) {
    Doc infinite("#block[]");
    auto wide = infinite.frame(Dimensions{AbsoluteLength::inf(), pt(100)}, {true, false});
    ASSERT_FALSE(wide.has_value());
    EXPECT_EQ(wide.error().front().message.str(), "cannot expand into infinite width");
    // With both axes infinite and expanding, the width is reported, not the height.
    auto both =
        infinite.frame(Dimensions{AbsoluteLength::inf(), AbsoluteLength::inf()}, {true, true});
    ASSERT_FALSE(both.has_value());
    EXPECT_EQ(both.error().front().message.str(), "cannot expand into infinite width");
    auto tall = infinite.frame(Dimensions{pt(100), AbsoluteLength::inf()}, {false, true});
    ASSERT_FALSE(tall.has_value());
    EXPECT_EQ(tall.error().front().message.str(), "cannot expand into infinite height");

    // Builds `n` blocks, each the body of the one before: `nested(3)` is `#block(block(block()))`.
    auto nested = [](int n) {
        std::string source = "#";
        for (int i = 0; i < n; ++i) source += "block(";
        for (int i = 0; i < n; ++i) source += ")";
        return source;
    };
    // 80 levels go past the depth limit and the 60 used further down stay within it, so the limit
    // is bracketed without being written out here.
    Doc deep(nested(80));
    std::vector<Error> errors = deep.layout_errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "maximum layout depth exceeded");
    EXPECT_EQ(errors[0].hints,
              std::vector<std::string>{"try to reduce the amount of nesting in your layout"});
    // At the body that would have been nested one layout too deep.
    EXPECT_EQ(errors[0].at, nested(7).substr(1));
    Doc fine(nested(60));
    EXPECT_EQ(fine.layout_errors(), std::vector<Error>{});
}

// The gutter's ratio is taken of the full width, then the rest is shared out: 4% of 500pt is 20pt
// and (500 - 20) / 2 = 240pt. With a fixed 10pt gutter, (100 - 10) / 2 = 45pt.
TEST(FlowBlock, ColumnGeometry) {
    auto width = [](double w, uint64_t count, ResolvedRelative gutter) {
        return flow_column_config(pt(w), count, gutter, Direction::LTR);
    };
    FlowColumnConfig defaults = width(500, 2, {Ratio::percent(4), AbsoluteLength()});
    EXPECT_EQ(defaults.count, 2u);
    EXPECT_NEAR(defaults.gutter.to_pt(), 20, 1e-9);
    EXPECT_NEAR(defaults.width.to_pt(), 240, 1e-9);
    FlowColumnConfig fixed = width(100, 2, rel_pt(10));
    EXPECT_NEAR(fixed.width.to_pt(), 45, 1e-9);
    FlowColumnConfig unbounded =
        flow_column_config(AbsoluteLength::inf(), 3, {Ratio::percent(4), pt(3)}, Direction::LTR);
    // An infinite width cannot be divided, so the three requested columns become one, and the
    // gutter keeps its absolute 3pt without the 4%.
    EXPECT_EQ(unbounded.count, 1u);
    EXPECT_EQ(unbounded.gutter, pt(3));
    EXPECT_FALSE(unbounded.width.is_finite());
}

// The blocks have different widths so that each can be found by its own. Their percentages resolve
// against the 240pt column and not the 500pt region, giving 240pt and 120pt.
TEST(FlowBlock, ColumnsElementLaysOutColumns) {
    Doc doc("");
    Content columns = code_content(
        "columns({ block(width: 100%, height: 10pt, fill: red)\n colbreak()\n"
        " block(width: 50%, height: 10pt, fill: red) })");
    auto fragment = layout_columns(columns, doc.engine, Locator{}, StyleChain{},
                                   regions_of(dims(500, 100), {}, {true, true}));
    ASSERT_TRUE(fragment.has_value()) << fragment.error().front().message.str();
    // One frame: the column break moves on to the second column of the same region, not to another
    // region.
    ASSERT_EQ(fragment->size(), 1u);
    // Two 240pt columns 20pt apart: the second block is half a column wide.
    std::optional<Point> first = find_width((*fragment)[0], 240);
    std::optional<Point> second = find_width((*fragment)[0], 120);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->x, pt(0));
    EXPECT_EQ(second->x, pt(260));
}

// Without children, vertical expansion decides the count. When expanding, the 40pt region and the
// two backlog entries each get a frame, the third 60pt high; otherwise the flow ends after one
// frame.
TEST(FlowBlock, EmptyFlowComposesOneFramePerBacklogEntry) {
    Doc doc("");
    std::vector<AbsoluteLength> backlog{pt(50), pt(60)};
    auto fragment = layout_flow(doc.engine, {}, Locator{}, StyleChain{},
                                regions_of(dims(100, 40), backlog, {false, true}), 1,
                                ResolvedRelative{}, FlowMode::Block);
    ASSERT_TRUE(fragment.has_value());
    ASSERT_EQ(fragment->size(), 3u);
    EXPECT_EQ((*fragment)[2].height(), pt(60));
    auto single =
        layout_flow(doc.engine, {}, Locator{}, StyleChain{}, regions_of(dims(100, 40), backlog), 1,
                    ResolvedRelative{}, FlowMode::Block);
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(single->size(), 1u);
}

}  // namespace
}  // namespace quorel::layout::test
