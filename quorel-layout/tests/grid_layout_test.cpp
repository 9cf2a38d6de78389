// The grid layouter over hand-built cell grids whose cells are fixed-size
// blocks: column widths, rows across regions, region output and errors (rowspans,
// headers and footers are in grid_repeat_test.cpp).
#include <gtest/gtest.h>

#include "grid_layout_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::layout::test {
namespace {

SizeSpec percent(double v) {
    return SizeSpec::rel(Relative::from_ratio(Ratio::percent(v)));
}

// The entry must hold a Cell; std::get throws for a merged position.
GridEntry unbreakable(GridEntry entry) {
    std::get<Cell>(entry.entry).breakable = false;
    return entry;
}
GridEntry filled(GridEntry entry, Color color) {
    std::get<Cell>(entry.entry).fill = Paint(color);
    return entry;
}

// Stops after measuring the columns: the widths are read from the layouter state, and no row is
// laid out. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
std::vector<double> widths_of(GridSpec spec, LayoutRegions regions) {
    Doc doc("");
    GridLayoutState state =
        grid_layouter_new(make_grid(std::move(spec)), regions, StyleChain{}, Locator{}, {});
    auto measured = grid_measure_columns(state, doc.engine);
    EXPECT_TRUE(measured.has_value());
    std::vector<double> out;
    for (AbsoluteLength w : state.column_widths) out.push_back(w.to_pt());
    return out;
}

// Counts only the frame's direct items and does not descend into groups, so a fill painted by a
// cell's own block inside a group is not included.
std::size_t count_shapes(const Frame& frame) {
    std::size_t n = 0;
    for (const FrameItem& item : frame.items()) n += item.second.shape() != nullptr;
    return n;
}

TEST(GridColumns, WidthsFromTheTrackSizes) {
    const LayoutRegions finite = one_region(300, 500);
    const LayoutRegions infinite = one_region(INFINITY, 500);
    struct Case {
        const char* what;
        GridSpec spec;
        LayoutRegions regions;
        std::vector<double> widths;
    };
    // Fractions divide what is left: 300 - 60 = 240 over 3fr gives 80 and 160. Auto columns that
    // overflow get an equal share of 150 each; the 50pt one needs less, so the other takes 250. A
    // span over two auto columns is short by 100 - 30 - 20 = 50, which goes to the last one,
    // making it 70. With one of two fractions outside the span, the auto column takes the span's
    // 100 and each fraction gets 200 / 2.
    const Case cases[] = {
        {"fractions share what auto leaves",
         {{fr(1), kAuto, fr(2)}, {}, {block(5, 5), block(60, 5), block(5, 5)}},
         finite,
         {80, 60, 160}},
        {"overflowing auto columns share fairly",
         {{kAuto, kAuto}, {}, {block(400, 5), block(50, 5)}},
         finite,
         {250, 50}},
        {"a span over auto and the only fraction leaves the auto column",
         {{kAuto, fr(1)}, {}, {block(100, 5, 2), merged(0)}},
         finite,
         {0, 300}},
        {"the same span widens it in an infinite width",
         {{kAuto, fr(1)}, {}, {block(100, 5, 2), merged(0)}},
         infinite,
         {100, 0}},
        {"a fraction outside the span lets the span count",
         {{kAuto, fr(1), fr(1)}, {}, {block(100, 5, 2), merged(0), block(5, 5)}},
         finite,
         {100, 100, 100}},
        {"a span over two auto columns widens only the right one",
         {{kAuto, kAuto}, {}, {block(30, 5), block(20, 5), block(100, 5, 2), merged(2)}},
         finite,
         {30, 70}},
        {"fixed columns wider than the region leave nothing",
         {{abs_pt(200), abs_pt(200), kAuto, fr(1)}, {}, {block(5, 5), block(5, 5), block(50, 5)}},
         finite,
         {200, 200, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(widths_of(c.spec, c.regions), c.widths);
    }
}

// 50% of the full 600 is 300, and with the fixed 100 that makes 400. Resolving against the 500
// left after the first row would give 350 instead.
TEST(GridRows, RelativeRowsResolveAgainstTheFullHeight) {
    Doc doc("");
    LayoutRegions regions = one_region(200, 600);
    auto out = run_grid(
        doc.engine, {{kAuto}, {abs_pt(100), percent(50)}, {block(10, 10), block(10, 10)}}, regions);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(heights_of(*out), (std::vector<double>{400}));
}

TEST(GridRows, AnAutoRowSplitsOverThreeRegionsFillingEach) {
    Doc doc("");
    // The backlog holds the heights of the regions after the first, so there are three regions of
    // 100pt here.
    std::vector<AbsoluteLength> backlog{pt(100), pt(100)};
    LayoutRegions regions = regions_of(dims(100, 100), backlog);
    Content tall = code_content("block(width: 20pt, height: 250pt, fill: rgb(255, 0, 0))");
    // The 250pt block is cut into 70 + 100 + 80: the first region has only 100 - 30 left for it.
    auto out = run_grid(
        doc.engine,
        {{abs_pt(60)}, {abs_pt(30), kAuto}, {block(10, 30), filled(cell(tall), kYellow)}}, regions);
    ASSERT_TRUE(out.has_value());
    // The first piece fills what the 30pt row leaves, the middle one its
    // whole region.
    EXPECT_EQ(heights_of(*out), (std::vector<double>{100, 100, 80}));
    // One fill rectangle for the cell in each region.
    EXPECT_EQ(count_shapes((*out)[0]), 1u);
    EXPECT_EQ(count_shapes((*out)[1]), 1u);
    EXPECT_EQ(count_shapes((*out)[2]), 1u);
    // The red block is 20pt wide in a 60pt column, so x = 10 hits the block and x = 40 hits only
    // the cell's fill.
    EXPECT_EQ(name(paint_at((*out)[1], 10, 50)), "red");
    EXPECT_EQ(name(paint_at((*out)[1], 40, 50)), "yellow");
}

TEST(GridRows, AnAutoRowThatWouldStartEmptyMovesOnWhole) {
    Doc doc("");
    std::vector<AbsoluteLength> backlog{pt(100)};
    LayoutRegions regions = regions_of(dims(100, 100), backlog);
    // An unbreakable block the flow moves past the 30pt left in the first
    // region.
    Content body = code_content("block(breakable: false, width: 10pt, height: 50pt, fill: red)");
    // The fixed row leaves 30pt and the body needs 50pt. No empty piece of the auto row stays
    // behind: the first region ends at 70 and the second holds the full 50.
    auto out =
        run_grid(doc.engine, {{kAuto}, {abs_pt(70), kAuto}, {block(10, 10), cell(body)}}, regions);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(heights_of(*out), (std::vector<double>{70, 50}));
}

TEST(GridRows, AnUnbreakableRowTallerThanEveryRegionLandsInTheLast) {
    Doc doc("");
    std::vector<AbsoluteLength> backlog{pt(100)};
    auto out = run_grid(doc.engine, {{kAuto}, {abs_pt(150)}, {unbreakable(block(10, 10))}},
                        regions_of(dims(100, 100), backlog));
    ASSERT_TRUE(out.has_value());
    // The first region is left empty; the row overflows the last one,
    // whose frame keeps the region's height.
    EXPECT_EQ(heights_of(*out), (std::vector<double>{0, 100}));
    EXPECT_FALSE((*out)[0].has_items());
    // The row's height is fixed at 150pt, so the 10pt wide block serves only to show which region
    // the row landed in.
    EXPECT_TRUE(find_width((*out)[1], 10).has_value());
}

TEST(GridRows, NoRegionStartsOrEndsWithAGutterRow) {
    Doc doc("");
    std::vector<AbsoluteLength> backlog{pt(100), pt(100)};
    // The single 40pt row track and the single gutter track serve all three rows.
    auto out = run_grid(
        doc.engine,
        {{kAuto}, {abs_pt(40)}, {block(10, 10), block(10, 10), block(10, 10)}, {abs_pt(10)}},
        regions_of(dims(100, 100), backlog));
    ASSERT_TRUE(out.has_value());
    // 40 + 10 + 40, then the gutter that still fits is dropped at the end.
    EXPECT_EQ(heights_of(*out), (std::vector<double>{90, 40}));
    // With a 30pt gutter every region ends with a content row.
    auto wide = run_grid(
        doc.engine,
        {{kAuto}, {abs_pt(40)}, {block(10, 10), block(10, 10), block(10, 10)}, {abs_pt(30)}},
        regions_of(dims(100, 100), backlog));
    ASSERT_TRUE(wide.has_value());
    // After the first row, 40 + 30 leaves 30pt, too little for the next 40pt row. The gutter is
    // dropped at the break and is not carried to the top of the next region.
    EXPECT_EQ(heights_of(*wide), (std::vector<double>{40, 40, 40}));
}

TEST(GridRows, FractionalRowsTakeTheLeftoverHeight) {
    Doc doc("");
    GridSpec spec{
        {kAuto}, {abs_pt(20), fr(1), fr(3)}, {block(10, 10), block(10, 10), block(10, 10)}};
    // spec is passed by value, so the same grid can be laid out again below in an infinite height.
    auto finite = run_grid(doc.engine, spec, one_region(100, 100));
    ASSERT_TRUE(finite.has_value());
    EXPECT_EQ(heights_of(*finite), (std::vector<double>{100}));
    // The 3fr row starts at 20 + 80 / 4.
    EXPECT_TRUE(find_width((*finite)[0], 10).has_value());
    std::vector<Placed> placed = groups((*finite)[0]);
    ASSERT_FALSE(placed.empty());
    // The last group is taken as the last row's cell. Of the 80pt left over, 1fr gets 20 and 3fr
    // gets 60, so that row spans 40 to 100.
    EXPECT_NEAR(placed.back().at.y.to_pt(), 40, 1e-6);

    auto infinite = run_grid(doc.engine, spec, one_region(100, INFINITY));
    ASSERT_TRUE(infinite.has_value());
    // An infinite height has no leftover to share, so both fractional rows collapse to zero and
    // just the 20pt row counts.
    EXPECT_EQ(heights_of(*infinite), (std::vector<double>{20}));
}

TEST(GridOutput, FillsLieBelowTheCellsOnePerCell) {
    Doc doc("");
    auto out = run_grid(doc.engine,
                        {{abs_pt(50), abs_pt(50)},
                         {abs_pt(40)},
                         {filled(block(10, 10), kRed), block(10, 10), filled(block(10, 10), kRed),
                          filled(block(10, 10), kYellow)}},
                        one_region(300, 300));
    ASSERT_TRUE(out.has_value());
    const Frame& frame = (*out)[0];
    EXPECT_EQ(frame.size(), dims(100, 80));
    ASSERT_GE(frame.item_count(), 3u);
    // Items are drawn in order, so having the three fills at the front puts them under every
    // cell's content.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(frame.items()[i].second.shape(), nullptr);
    EXPECT_EQ(count_shapes(frame), 3u);
    EXPECT_EQ(name(paint_at(frame, 5, 5)), "blue");  // the cell's block over its fill
    EXPECT_EQ(name(paint_at(frame, 30, 30)), "red");
    // The second cell has no fill, so below its 10pt block the background shows through.
    EXPECT_EQ(name(paint_at(frame, 80, 30)), "white");
    EXPECT_EQ(name(paint_at(frame, 80, 70)), "yellow");
}

TEST(GridOutput, RightToLeftMirrorsColumnsAndFills) {
    Doc doc("#set text(dir: rtl)");
    // The hand-built grid is not part of the document, so the set rule's styles are taken from the
    // parsed content and chained onto an empty root by hand. set refers into doc, which has to
    // stay alive while rtl is used.
    const Styles& set = content_as<StyledElem>(doc.content)->styles;
    StyleChain root;
    StyleChain rtl = root.chain(set);
    auto out = run_grid(
        doc.engine,
        {{abs_pt(50), abs_pt(100)}, {abs_pt(40)}, {filled(block(10, 10), kRed), block(20, 10)}},
        one_region(300, 300), rtl);
    ASSERT_TRUE(out.has_value());
    const Frame& frame = (*out)[0];
    // The grid is 150pt wide. Mirrored, column 0 covers x = 100 to 150 with its block at 140 to
    // 150, and column 1 covers 0 to 100 with its block at 80 to 100.
    EXPECT_EQ(name(paint_at(frame, 145, 5)), "blue");  // column 0's block at the right edge
    EXPECT_EQ(name(paint_at(frame, 110, 30)), "red");
    EXPECT_EQ(name(paint_at(frame, 40, 30)), "white");
    EXPECT_EQ(name(paint_at(frame, 95, 5)), "blue");  // column 1 at the left, its start right
}

TEST(GridOutput, AGridWiderThanItsRegionKeepsTheRegionWidth) {
    Doc doc("");
    auto out = run_grid(doc.engine, {{abs_pt(200), abs_pt(200)}, {}, {block(5, 5), block(5, 5)}},
                        one_region(300, 300));
    ASSERT_TRUE(out.has_value());
    // The columns add up to 400pt, yet the frame is not widened past the region's 300.
    EXPECT_EQ((*out)[0].width(), pt(300));
    EXPECT_TRUE(find_width((*out)[0], 5).has_value());
}

TEST(GridCellLayout, CellElementsGetTagsAroundTheirFrames) {
    Doc doc("");
    // A body that is no cell element keeps its frames as they are.
    Cell plain = cell_from_body(sized_block(10, 10));
    // The last argument tells whether the cell is being laid out as a repetition.
    auto untagged =
        layout_grid_cell(plain, doc.engine, Locator{}, StyleChain{}, one_region(100, 100), false);
    ASSERT_TRUE(untagged.has_value());
    ASSERT_EQ(untagged->size(), 1u);
    EXPECT_EQ(count_tags((*untagged)[0]), 0u);

    // One frame: start tag first, end tag last.
    Cell single = cell_from_body(code_content("grid.cell(block(width: 10pt, height: 10pt))"));
    auto one =
        layout_grid_cell(single, doc.engine, Locator{}, StyleChain{}, one_region(100, 100), false);
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->size(), 1u);
    std::span<const FrameItem> items = (*one)[0].items();
    // At least three items: the two tags and something of the body between them.
    ASSERT_GE(items.size(), 3u);
    ASSERT_TRUE(items.front().second.tag() && items.front().second.tag()->is_start());
    ASSERT_TRUE(items.back().second.tag() && items.back().second.tag()->is_end());
    EXPECT_EQ(items.back().first, Point{});
    // Kept to compare with the repeated layout below, which uses the same cell and an equal fresh
    // locator, so the repetition flag is the only difference.
    const Location first = items.back().second.tag()->location();
    EXPECT_EQ(items.front().second.tag()->flags(), (TagFlags{true, true}));

    // A repetition gets another location.
    auto repeated =
        layout_grid_cell(single, doc.engine, Locator{}, StyleChain{}, one_region(100, 100), true);
    ASSERT_TRUE(repeated.has_value());
    EXPECT_NE((*repeated)[0].items().back().second.tag()->location(), first);

    // Several frames: each wrapped into a group parented by the cell, the
    // two tags at the front of the first.
    Cell tall = cell_from_body(code_content("grid.cell(block(width: 10pt, height: 150pt))"));
    std::vector<AbsoluteLength> backlog{pt(100)};
    // 150pt over two 100pt regions gives two frames. The end tag comes before the content here,
    // unlike in the single-frame case, so code reading the tags must not expect them to enclose
    // the body.
    auto split = layout_grid_cell(tall, doc.engine, Locator{}, StyleChain{},
                                  regions_of(dims(100, 100), backlog), false);
    ASSERT_TRUE(split.has_value());
    ASSERT_EQ(split->size(), 2u);
    std::span<const FrameItem> head = (*split)[0].items();
    // Exactly the two tags and one group: the content is inside the group and no longer lies
    // directly in the frame.
    ASSERT_EQ(head.size(), 3u);
    EXPECT_TRUE(head[0].second.tag() && head[0].second.tag()->is_start());
    EXPECT_TRUE(head[1].second.tag() && head[1].second.tag()->is_end());
    EXPECT_EQ(count_parented((*split)[0]), 1u);
    EXPECT_EQ(count_parented((*split)[1]), 1u);
}

TEST(GridErrors, InfiniteWidthAndMissingCellGrid) {
    Doc doc("");
    const NodeSpan span = NodeSpan::detached();
    // Both the column and the region are infinite. This is an error in the user's input, so it
    // comes back as a single diagnostic without hints and nothing is thrown.
    auto wide =
        run_grid(doc.engine,
                 {{SizeSpec::rel(Relative::from_length(Length::pt(INFINITY)))}, {}, {block(5, 5)}},
                 one_region(INFINITY, 100), {}, span);
    ASSERT_FALSE(wide.has_value());
    ASSERT_EQ(wide.error().size(), 1u);
    EXPECT_EQ(wide.error().front().message.str(), "cannot create grid with infinite width");
    EXPECT_TRUE(wide.error().front().hints.empty());

    // The element is passed straight to layout_grid with no cell grid resolved for it. That is a
    // broken precondition of the caller, not a user error, so it throws where the case above
    // returns a diagnostic.
    Content grid = code_content("grid[a]");
    EXPECT_THROW((void)layout_grid(grid, doc.engine, Locator{}, StyleChain{}, one_region(100, 100)),
                 InternalError);
}

}  // namespace
}  // namespace quorel::layout::test
