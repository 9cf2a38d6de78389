// The grid layouter's rowspans, repeated headers and footers, over hand-built
// cell grids whose cells are fixed-size blocks.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "grid_layout_support.hpp"
#include "quorel/layout/grid/grid_elems.hpp"

namespace quorel::layout::test {
namespace {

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
