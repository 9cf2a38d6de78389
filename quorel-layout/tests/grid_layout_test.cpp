// The grid layouter over hand-built cell grids whose cells are fixed-size
// blocks: column widths, rows across regions, region output and errors.
#include <gtest/gtest.h>

#include "flow_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/layout/grid/grid_layout.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/visualize/shape.hpp"

namespace quorel::layout::test {
namespace {

SizeSpec fr(double n) {
    return SizeSpec::fr(Fraction::from(n));
}
SizeSpec abs_pt(double v) {
    return SizeSpec::rel(Relative::from_length(Length::pt(v)));
}
SizeSpec percent(double v) {
    return SizeSpec::rel(Relative::from_ratio(Ratio::percent(v)));
}
const SizeSpec kAuto = SizeSpec::automatic();

GridEntry cell(Content body, std::size_t colspan = 1) {
    Cell c = cell_from_body(std::move(body));
    c.colspan = colspan;
    return GridEntry{std::move(c)};
}
GridEntry block(double w, double h, std::size_t colspan = 1) {
    return cell(sized_block(w, h), colspan);
}
GridEntry merged(std::size_t parent) {
    return GridEntry{GridMerged{parent}};
}
GridEntry unbreakable(GridEntry entry) {
    std::get<Cell>(entry.entry).breakable = false;
    return entry;
}
GridEntry filled(GridEntry entry, Color color) {
    std::get<Cell>(entry.entry).fill = Paint(color);
    return entry;
}

struct GridSpec {
    std::vector<SizeSpec> cols;
    std::vector<SizeSpec> rows = {};
    std::vector<GridEntry> entries = {};
    std::vector<SizeSpec> row_gutter = {};
    std::vector<Repeatable<Header>> headers = {};
    std::optional<Repeatable<Footer>> footer = std::nullopt;
};

Rc<CellGrid> make_grid(GridSpec spec) {
    CellGridParts parts;
    parts.columns = spec.cols;
    parts.rows = spec.rows;
    parts.row_gutter = spec.row_gutter;
    parts.headers = std::move(spec.headers);
    parts.footer = spec.footer;
    parts.entries = std::move(spec.entries);
    return Rc<CellGrid>::make(assemble_cellgrid(std::move(parts)));
}

LayoutRegions one_region(double w, double h, Axes<bool> expand = {false, false}) {
    LayoutRegions r;
    r.size = {pt(w), pt(h)};
    r.full = r.size.height;
    r.expand = expand;
    return r;
}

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

DiagResult<Fragment> run_grid(PassContext& engine, GridSpec spec, LayoutRegions regions,
                              StyleChain styles = {}, NodeSpan span = {}) {
    return grid_layouter_run(
        grid_layouter_new(make_grid(std::move(spec)), regions, styles, Locator{}, span), engine);
}

std::vector<double> heights_of(const Fragment& fragment) {
    std::vector<double> out;
    for (std::size_t i = 0; i < fragment.size(); ++i) out.push_back(fragment[i].height().to_pt());
    return out;
}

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
    std::vector<AbsoluteLength> backlog{pt(100), pt(100)};
    LayoutRegions regions = regions_of(dims(100, 100), backlog);
    Content tall = code_content("block(width: 20pt, height: 250pt, fill: rgb(255, 0, 0))");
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
    EXPECT_TRUE(find_width((*out)[1], 10).has_value());
}

TEST(GridRows, NoRegionStartsOrEndsWithAGutterRow) {
    Doc doc("");
    std::vector<AbsoluteLength> backlog{pt(100), pt(100)};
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
    EXPECT_EQ(heights_of(*wide), (std::vector<double>{40, 40, 40}));
}

TEST(GridRows, FractionalRowsTakeTheLeftoverHeight) {
    Doc doc("");
    GridSpec spec{
        {kAuto}, {abs_pt(20), fr(1), fr(3)}, {block(10, 10), block(10, 10), block(10, 10)}};
    auto finite = run_grid(doc.engine, spec, one_region(100, 100));
    ASSERT_TRUE(finite.has_value());
    EXPECT_EQ(heights_of(*finite), (std::vector<double>{100}));
    // The 3fr row starts at 20 + 80 / 4.
    EXPECT_TRUE(find_width((*finite)[0], 10).has_value());
    std::vector<Placed> placed = groups((*finite)[0]);
    ASSERT_FALSE(placed.empty());
    EXPECT_NEAR(placed.back().at.y.to_pt(), 40, 1e-6);

    auto infinite = run_grid(doc.engine, spec, one_region(100, INFINITY));
    ASSERT_TRUE(infinite.has_value());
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
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(frame.items()[i].second.shape(), nullptr);
    EXPECT_EQ(count_shapes(frame), 3u);
    EXPECT_EQ(name(paint_at(frame, 5, 5)), "blue");  // the cell's block over its fill
    EXPECT_EQ(name(paint_at(frame, 30, 30)), "red");
    EXPECT_EQ(name(paint_at(frame, 80, 30)), "white");
    EXPECT_EQ(name(paint_at(frame, 80, 70)), "yellow");
}

TEST(GridOutput, RightToLeftMirrorsColumnsAndFills) {
    Doc doc("#set text(dir: rtl)");
    const Styles& set = content_as<StyledElem>(doc.content)->styles;
    StyleChain root;
    StyleChain rtl = root.chain(set);
    auto out = run_grid(
        doc.engine,
        {{abs_pt(50), abs_pt(100)}, {abs_pt(40)}, {filled(block(10, 10), kRed), block(20, 10)}},
        one_region(300, 300), rtl);
    ASSERT_TRUE(out.has_value());
    const Frame& frame = (*out)[0];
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
    EXPECT_EQ((*out)[0].width(), pt(300));
    EXPECT_TRUE(find_width((*out)[0], 5).has_value());
}

TEST(GridCellLayout, CellElementsGetTagsAroundTheirFrames) {
    Doc doc("");
    // A body that is no cell element keeps its frames as they are.
    Cell plain = cell_from_body(sized_block(10, 10));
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
    ASSERT_GE(items.size(), 3u);
    ASSERT_TRUE(items.front().second.tag() && items.front().second.tag()->is_start());
    ASSERT_TRUE(items.back().second.tag() && items.back().second.tag()->is_end());
    EXPECT_EQ(items.back().first, Point{});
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
    auto split = layout_grid_cell(tall, doc.engine, Locator{}, StyleChain{},
                                  regions_of(dims(100, 100), backlog), false);
    ASSERT_TRUE(split.has_value());
    ASSERT_EQ(split->size(), 2u);
    std::span<const FrameItem> head = (*split)[0].items();
    ASSERT_EQ(head.size(), 3u);
    EXPECT_TRUE(head[0].second.tag() && head[0].second.tag()->is_start());
    EXPECT_TRUE(head[1].second.tag() && head[1].second.tag()->is_end());
    EXPECT_EQ(count_parented((*split)[0]), 1u);
    EXPECT_EQ(count_parented((*split)[1]), 1u);
}

TEST(GridErrors, InfiniteWidthAndMissingCellGrid) {
    Doc doc("");
    const NodeSpan span = NodeSpan::detached();
    auto wide =
        run_grid(doc.engine,
                 {{SizeSpec::rel(Relative::from_length(Length::pt(INFINITY)))}, {}, {block(5, 5)}},
                 one_region(INFINITY, 100), {}, span);
    ASSERT_FALSE(wide.has_value());
    ASSERT_EQ(wide.error().size(), 1u);
    EXPECT_EQ(wide.error().front().message.str(), "cannot create grid with infinite width");
    EXPECT_TRUE(wide.error().front().hints.empty());

    Content grid = code_content("grid[a]");
    EXPECT_THROW((void)layout_grid(grid, doc.engine, Locator{}, StyleChain{}, one_region(100, 100)),
                 InternalError);
}

GridEntry spanning(GridEntry entry, std::size_t rowspan) {
    std::get<Cell>(entry.entry).rowspan = rowspan;
    return entry;
}

Repeatable<Header> header(std::size_t start, std::size_t end, uint32_t level = 1,
                          bool repeated = true, bool short_lived = false) {
    return {Header{{start, end}, level, short_lived}, repeated};
}

// One column of rows with a block of width `w` each; a width names a row.
std::vector<GridEntry> column_of(std::initializer_list<double> widths, double h = 10) {
    std::vector<GridEntry> out;
    for (double w : widths) out.push_back(block(w, h));
    return out;
}

std::size_t count_width(const Frame& frame, double width) {
    std::size_t n = 0;
    for (const Placed& p : groups(frame)) n += std::abs(p.size.width.to_pt() - width) < 1e-6;
    return n;
}

// The start tags of cells in the frame, top-level items and groups.
void cell_starts(const Frame& frame, std::vector<const TagStart*>& out) {
    for (const FrameItem& item : frame.items()) {
        if (const Tag* tag = item.second.tag(); tag && tag->as_start())
            out.push_back(tag->as_start());
        if (const GroupEntry* g = item.second.group()) cell_starts(g->frame, out);
    }
}

TEST(GridRowspans, ASpanningCellSizesItsLastAutoRow) {
    Doc doc("");
    // A 100pt cell over rows 20pt, 20pt, auto (and auto, 20pt, 20pt): the
    // auto row takes the remaining 60pt.
    for (bool auto_first : {false, true}) {
        SCOPED_TRACE(auto_first);
        std::vector<SizeSpec> rows = auto_first ? std::vector{kAuto, abs_pt(20), abs_pt(20)}
                                                : std::vector{abs_pt(20), abs_pt(20), kAuto};
        auto out = run_grid(doc.engine,
                            {{kAuto, kAuto},
                             rows,
                             {spanning(block(10, 100), 3), block(5, 5), merged(0), block(6, 5),
                              merged(0), block(7, 5)}},
                            one_region(200, 500));
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(heights_of(*out), (std::vector<double>{100}));
        std::optional<Point> last_row = find_width((*out)[0], 7);
        ASSERT_TRUE(last_row.has_value());
        EXPECT_NEAR(last_row->y.to_pt(), auto_first ? 80 : 40, 1e-6);
    }
}

TEST(GridRowspans, ABreakableSpanContinuesBelowTheRepeatedHeader) {
    Doc doc("");
    std::vector<AbsoluteLength> backlog{pt(100)};
    Content tall = code_content("block(width: 30pt, height: 120pt, fill: rgb(255, 0, 0))");
    auto out = run_grid(doc.engine,
                        {{abs_pt(50)},
                         {abs_pt(20), abs_pt(40)},
                         {block(50, 20), spanning(cell(tall), 3), merged(1), merged(1)},
                         {},
                         {header(0, 1)}},
                        regions_of(dims(50, 100), backlog));
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->size(), 2u);
    EXPECT_EQ(heights_of(*out), (std::vector<double>{100, 60}));
    const Frame& second = (*out)[1];
    EXPECT_EQ(name(paint_at(second, 5, 10)), "blue");  // the repeated header
    EXPECT_EQ(name(paint_at(second, 5, 25)), "red");   // the span's second piece
    EXPECT_EQ(name(paint_at(second, 5, 59)), "red");
    EXPECT_EQ(name(paint_at(second, 40, 25)), "white");
}

TEST(GridRowspans, ASpanOverAGutterCoversWhatItsFollowingRowsLeave) {
    Doc doc("");
    std::vector<AbsoluteLength> backlog{pt(100), pt(100)};
    // 240pt over an auto row, a 10pt gutter and a 30pt row. Taking 40pt
    // off would end the auto row with the second region, and the gutter
    // would be dropped at the top of the third: the auto row keeps 10pt
    // there instead.
    Content tall = code_content("block(width: 30pt, height: 240pt, fill: rgb(255, 0, 0))");
    auto out = run_grid(
        doc.engine,
        {{abs_pt(50)}, {kAuto, abs_pt(30)}, {spanning(cell(tall), 2), merged(0)}, {abs_pt(10)}},
        regions_of(dims(50, 100), backlog));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(heights_of(*out), (std::vector<double>{100, 100, 50}));
    EXPECT_EQ(name(paint_at((*out)[2], 5, 35)), "red");
}

TEST(GridHeaders, ARepeatedHeaderStandsAtTheTopOfEveryRegion) {
    Doc doc("");
    std::vector<AbsoluteLength> backlog{pt(100), pt(100)};
    // A header of two rows whose cell spans both, over 20 rows of 10pt.
    Cell head = cell_from_body(code_content("grid.cell(block(width: 19pt, height: 20pt))"));
    head.rowspan = 2;
    std::vector<GridEntry> entries{GridEntry{head}, merged(0)};
    for (int i = 0; i < 20; ++i) entries.push_back(block(5, 10));
    auto out = run_grid(doc.engine, {{kAuto}, {abs_pt(10)}, entries, {}, {header(0, 2)}},
                        regions_of(dims(100, 100), backlog));
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->size(), 3u);
    std::vector<Location> seen;
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::optional<Point> at = find_width((*out)[i], 19);
        ASSERT_TRUE(at.has_value());
        EXPECT_EQ(*at, Point{});
        std::vector<const TagStart*> starts;
        cell_starts((*out)[i], starts);
        ASSERT_EQ(starts.size(), 1u);
        const GridCell* copy = content_as<GridCell>(starts[0]->element);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->is_repeated.get(), i > 0);
        const Location location = *content_location(starts[0]->element);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), location), 0);
        seen.push_back(location);
    }
    EXPECT_EQ(heights_of(*out), (std::vector<double>{100, 100, 60}));
}

TEST(GridHeaders, HeadersMoveOnWholeOrStayWhereMovingOnCannotHelp) {
    Doc doc("");
    std::vector<AbsoluteLength> backlog{pt(100)};
    struct Case {
        const char* what;
        GridSpec spec;
        std::vector<double> heights;
    };
    const Case cases[] = {
        // The header fits below three rows but the row after it does not:
        // it moves with that row and the first region keeps no trace.
        {"orphan",
         {{kAuto},
          {abs_pt(30), abs_pt(30), abs_pt(30), abs_pt(10), abs_pt(30)},
          column_of({5, 5, 5, 19, 5}),
          {},
          {header(3, 4)}},
         {90, 40}},
        {"taller than the room left",
         {{kAuto}, {abs_pt(80), abs_pt(50)}, column_of({5, 19}), {}, {header(1, 2)}},
         {80, 50}},
        // Taller than every region: placed in the last one anyway.
        {"taller than every region",
         {{kAuto}, {abs_pt(80), abs_pt(150)}, column_of({5, 19}), {}, {header(1, 2)}},
         {80, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = run_grid(doc.engine, c.spec, regions_of(dims(100, 100), backlog));
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(heights_of(*out), c.heights);
        EXPECT_EQ(count_width((*out)[0], 19), 0u);
        EXPECT_EQ(count_width((*out)[out->size() - 1], 19), 1u);
    }
}

TEST(GridHeaders, ASpanningCellOfAMovedHeaderIsDrawnOnce) {
    Doc doc("");
    std::vector<AbsoluteLength> backlog{pt(100)};
    auto out =
        run_grid(doc.engine,
                 {{kAuto},
                  {abs_pt(40), abs_pt(40), abs_pt(10), abs_pt(10), abs_pt(30)},
                  {block(5, 10), block(5, 10), spanning(block(19, 20), 2), merged(2), block(5, 10)},
                  {},
                  {header(2, 4)}},
                 regions_of(dims(100, 100), backlog));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(heights_of(*out), (std::vector<double>{80, 50}));
    EXPECT_EQ(count_width((*out)[0], 19), 0u);
    EXPECT_EQ(count_width((*out)[1], 19), 1u);
}

TEST(GridHeaders, LevelsReplaceAndShortLivedHeadersStayOnce) {
    Doc doc("");
    std::vector<AbsoluteLength> backlog{pt(100)};
    // Level 1 (width 11) and level 2 (12) at the top, another level 2 (13)
    // further down.
    auto nested = run_grid(doc.engine,
                           {{kAuto},
                            {abs_pt(10)},
                            column_of({11, 12, 5, 5, 5, 5, 13, 5, 5, 5, 5, 5, 5, 5, 5}),
                            {},
                            {header(0, 1, 1), header(1, 2, 2), header(6, 7, 2)}},
                           regions_of(dims(100, 100), backlog));
    ASSERT_TRUE(nested.has_value());
    ASSERT_EQ(nested->size(), 2u);
    const Frame& second = (*nested)[1];
    EXPECT_EQ(count_width(second, 11), 1u);
    EXPECT_EQ(count_width(second, 12), 0u);
    EXPECT_EQ(count_width(second, 13), 1u);
    EXPECT_LT(find_width(second, 11)->y, find_width(second, 13)->y);

    auto once = run_grid(doc.engine,
                         {{kAuto},
                          {abs_pt(10)},
                          column_of({19, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}),
                          {},
                          {header(0, 1, 1, true, true)}},
                         regions_of(dims(100, 100), backlog));
    ASSERT_TRUE(once.has_value());
    ASSERT_EQ(once->size(), 2u);
    EXPECT_EQ(count_width((*once)[0], 19), 1u);
    EXPECT_EQ(count_width((*once)[1], 19), 0u);
}

TEST(GridHeaders, ANewGroupBelowTheRepeatedHeadersIsCommittedAtOnce) {
    Doc doc("");
    std::vector<AbsoluteLength> backlog{pt(100), pt(200)};
    // The level-2 header (13) comes right below the repeated one (11) at
    // the top of the second region; the 70pt row after them does not fit
    // there, and the two headers stay.
    std::vector<SizeSpec> rows{abs_pt(20)};
    for (int i = 0; i < 8; ++i) rows.push_back(abs_pt(10));
    rows.push_back(abs_pt(20));
    rows.push_back(abs_pt(70));
    auto out = run_grid(doc.engine,
                        {{kAuto},
                         rows,
                         column_of({11, 5, 5, 5, 5, 5, 5, 5, 5, 13, 7}),
                         {},
                         {header(0, 1, 1), header(9, 10, 2)}},
                        regions_of(dims(100, 100), backlog));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(heights_of(*out), (std::vector<double>{100, 40, 110}));
    EXPECT_EQ(count_width((*out)[1], 11), 1u);
    EXPECT_EQ(count_width((*out)[1], 13), 1u);
    EXPECT_EQ(count_width((*out)[2], 13), 1u);
    EXPECT_EQ(count_width((*out)[2], 7), 1u);
}

TEST(GridFooters, RepeatedAndSingleFooters) {
    Doc doc("");
    std::vector<AbsoluteLength> backlog{pt(100)};
    std::vector<GridEntry> rows = column_of({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 17});
    auto repeated =
        run_grid(doc.engine,
                 {{kAuto}, {abs_pt(10)}, rows, {}, {}, Repeatable<Footer>{Footer{12, 13, 1}, true}},
                 regions_of(dims(100, 100), backlog));
    ASSERT_TRUE(repeated.has_value());
    ASSERT_EQ(repeated->size(), 2u);
    EXPECT_EQ(heights_of(*repeated), (std::vector<double>{100, 40}));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(count_width((*repeated)[i], 17), 1u);
        EXPECT_NEAR(find_width((*repeated)[i], 17)->y.to_pt(), i == 0 ? 90 : 30, 1e-6);
    }

    // Nine rows and a footer of two that does not repeat: the footer moves
    // on whole.
    auto single = run_grid(doc.engine,
                           {{kAuto},
                            {abs_pt(10)},
                            column_of({5, 5, 5, 5, 5, 5, 5, 5, 5, 17, 18}),
                            {},
                            {},
                            Repeatable<Footer>{Footer{9, 11, 1}, false}},
                           regions_of(dims(100, 100), backlog));
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(heights_of(*single), (std::vector<double>{90, 20}));
    EXPECT_EQ(count_width((*single)[0], 17), 0u);
    EXPECT_EQ(count_width((*single)[1], 17), 1u);
    EXPECT_EQ(count_width((*single)[1], 18), 1u);
}

TEST(GridFooters, RegionsTooSmallForHeaderAndFooterStayEmpty) {
    Doc doc("");
    std::vector<AbsoluteLength> backlog{pt(30), pt(100)};
    auto out = run_grid(doc.engine,
                        {{kAuto},
                         {abs_pt(20), abs_pt(10), abs_pt(20)},
                         column_of({19, 5, 17}),
                         {},
                         {header(0, 1)},
                         Repeatable<Footer>{Footer{2, 3, 1}, true}},
                        regions_of(dims(100, 30), backlog));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(heights_of(*out), (std::vector<double>{0, 0, 50}));
    EXPECT_EQ(count_width((*out)[2], 19), 1u);
    EXPECT_EQ(count_width((*out)[2], 17), 1u);

    // A header taller than a repeating last region of the same height does
    // not loop: it overflows each region it is placed in, and each row
    // below it, finding the region used up, takes the next one.
    LayoutRegions endless = one_region(100, 100);
    endless.last = pt(100);
    auto tall = run_grid(
        doc.engine, {{kAuto}, {abs_pt(150), abs_pt(10)}, column_of({19, 5, 5}), {}, {header(0, 1)}},
        endless);
    ASSERT_TRUE(tall.has_value());
    EXPECT_EQ(tall->size(), 3u);
    // Nor does a repeated footer taller than such a region.
    auto footer = run_grid(doc.engine,
                           {{kAuto},
                            {abs_pt(10), abs_pt(10), abs_pt(150)},
                            column_of({5, 5, 17}),
                            {},
                            {},
                            Repeatable<Footer>{Footer{2, 3, 1}, true}},
                           endless);
    ASSERT_TRUE(footer.has_value());
    EXPECT_EQ(footer->size(), 3u);
    for (std::size_t i = 0; i < footer->size(); ++i) EXPECT_EQ(count_width((*footer)[i], 17), 1u);
}

}  // namespace
}  // namespace quorel::layout::test
