// The resolved cell grid: its tracks, and finding cells by track position
// with and without gutter.
#include "quorel/layout/grid/cellgrid.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/utils/internal_error.hpp"

namespace quorel {
namespace {

// Prints as "Rel(1.0pt)" for pt(1), which is the form the expected track strings below are written
// in.
SizeSpec pt(double n) {
    return SizeSpec::rel(Relative::from_length(Length::pt(n)));
}
const SizeSpec kAuto = SizeSpec::automatic();
const SizeSpec kZero = SizeSpec::rel(Relative{});

// Joins the debug text of the sizes with single spaces. The separator is skipped while the output
// is still empty, so one track gives "Auto" and no tracks give an empty string.
std::string tracks(const std::vector<SizeSpec>& sizes) {
    std::string out;
    for (const SizeSpec& size : sizes) out += (out.empty() ? "" : " ") + size.debug();
    return out;
}

// Cells with empty bodies and, as DefaultCell checks, spans of one, so each fills exactly one slot
// of the grid it is handed to.
std::vector<Cell> plain_cells(std::size_t n) {
    std::vector<Cell> cells;
    for (std::size_t i = 0; i < n; ++i) cells.push_back(cell_from_body(Content()));
    return cells;
}

// Colspan comes first, so cell(2) is wide and cell(1, 2) is tall. Only the cell's own slot is made
// here; a test must push the merged entries for the other slots it covers.
GridEntry cell(std::size_t colspan = 1, std::size_t rowspan = 1) {
    Cell c = cell_from_body(Content());
    c.colspan = colspan;
    c.rowspan = rowspan;
    return GridEntry{std::move(c)};
}
// The parent is an index into the entries, not a track position: merged(1) in a grid of two
// columns points at the slot in column 1 of row 0.
GridEntry merged(std::size_t parent) {
    return GridEntry{GridMerged{parent}};
}

// Turns a lookup result into text, x before y, so that a missing position compares as "none" and a
// failed check prints readable coordinates.
std::string pos(const std::optional<Axes<std::size_t>>& p) {
    if (!p) return "none";
    return "(" + std::to_string(p->x) + ", " + std::to_string(p->y) + ")";
}

TEST(CellGrid, TracksRepeatTheLastSizeAndInterleaveGutters) {
    struct Case {
        std::vector<SizeSpec> cols, rows, col_gutter, row_gutter;
        std::size_t cells;
        const char* want_cols;
        const char* want_rows;
    };
    const std::vector<Case> cases = {
        // No column sizes: one auto column, a row per cell.
        {{}, {}, {}, {}, 3, "Auto", "Auto Auto Auto"},
        // Four columns and seven cells: two rows.
        {{pt(1), pt(2), pt(3), pt(4)},
         {},
         {},
         {},
         7,
         "Rel(1.0pt) Rel(2.0pt) Rel(3.0pt) Rel(4.0pt)",
         "Auto Auto"},
        // The last row size repeats until the cells are placed; more row
        // sizes than cells need give more rows.
        {{kAuto, kAuto}, {pt(10)}, {}, {}, 5, "Auto Auto", "Rel(10.0pt) Rel(10.0pt) Rel(10.0pt)"},
        {{kAuto}, {pt(1), pt(2), pt(3)}, {}, {}, 1, "Auto", "Rel(1.0pt) Rel(2.0pt) Rel(3.0pt)"},
        // A column gutter alone also puts zero gutter rows between the rows.
        {{kAuto, kAuto, kAuto},
         {},
         {pt(5)},
         {},
         6,
         "Auto Rel(5.0pt) Auto Rel(5.0pt) Auto",
         "Auto Rel(0.0pt) Auto"},
        // A row gutter alone gives zero gutter columns; gutter sizes repeat their last.
        {{kAuto, kAuto},
         {},
         {},
         {pt(1), pt(2)},
         6,
         "Auto Rel(0.0pt) Auto",
         "Auto Rel(1.0pt) Auto Rel(2.0pt) Auto"},
        // One track, no gutter track after it.
        {{kAuto}, {}, {pt(5)}, {pt(5)}, 1, "Auto", "Auto"},
    };
    for (const Case& c : cases) {
        CellGrid grid =
            cellgrid_from_cells(c.cols, c.rows, c.col_gutter, c.row_gutter, plain_cells(c.cells));
        // Each check streams the expected tracks of the other axis, which tells which case of the
        // table failed.
        EXPECT_EQ(tracks(grid.cols), c.want_cols) << c.want_rows;
        EXPECT_EQ(tracks(grid.rows), c.want_rows) << c.want_cols;
        // The flag follows from the gutter lists given, not from the tracks made: the last case
        // has a single track each way and no gutter track, yet still counts as having gutter.
        EXPECT_EQ(grid.has_gutter, !c.col_gutter.empty() || !c.row_gutter.empty());
        // Neither gutter tracks nor the unfilled end of the last row add entries. Seven cells in
        // four columns make two rows with eight slots, but seven entries.
        EXPECT_EQ(grid.entries.size(), c.cells);
    }
}

TEST(CellGrid, AssemblyKeepsItsParts) {
    CellGridParts parts;
    std::vector<SizeSpec> cols = {kAuto, kAuto};
    parts.columns = cols;
    // The wide cell and its merged slot fill both columns of one row, so one row is expected below
    // although no row sizes are given.
    parts.entries.push_back(cell(2));
    parts.entries.push_back(merged(0));
    // The outer list is sized first so that hlines[1] exists when the line is pushed into it.
    parts.hlines.resize(2);
    parts.hlines[1].push_back(Line{.index = 1, .start = 0, .end = 2});
    // The header repeats and the footer does not, so a flag that was lost or mixed up between the
    // two would show in the checks.
    parts.headers.push_back({Header{.range = {0, 1}, .level = 1}, true});
    parts.footer = Repeatable<Footer>{Footer{.start = 0, .end = 1}, false};
    CellGrid grid = assemble_cellgrid(std::move(parts));
    EXPECT_EQ(grid.rows.size(), 1u);
    ASSERT_EQ(grid.hlines.size(), 2u);
    EXPECT_EQ(grid.hlines[1][0].end, 2u);
    ASSERT_EQ(grid.headers.size(), 1u);
    EXPECT_TRUE(grid.headers[0].repeated);
    ASSERT_TRUE(grid.footer);
    EXPECT_FALSE(grid.footer->repeated);
    EXPECT_TRUE(grid.vlines.empty());
    EXPECT_EQ(cellgrid_entry_at(grid, 1, 0)->as_merged()->parent, 0u);
}

TEST(CellGrid, DefaultCell) {
    Cell c = cell_from_body(Content());
    EXPECT_TRUE(c.body.is_empty());
    EXPECT_FALSE(c.fill);
    EXPECT_EQ(c.colspan, 1u);
    EXPECT_EQ(c.rowspan, 1u);
    // A side's stroke is optional, and unset on all four sides here; the loop tests whether each
    // holds anything, not what it holds.
    for (const auto* side : {&c.stroke.left, &c.stroke.top, &c.stroke.right, &c.stroke.bottom})
        EXPECT_FALSE(*side);
    EXPECT_FALSE(c.stroke_overridden.left || c.stroke_overridden.top || c.stroke_overridden.right ||
                 c.stroke_overridden.bottom);
    EXPECT_TRUE(c.breakable);
}

TEST(CellGrid, GutterTracksHoldNoSlot) {
    std::vector<SizeSpec> cols = {kAuto, kAuto, kAuto};
    std::vector<SizeSpec> gutter = {pt(2)};
    CellGrid grid = cellgrid_from_cells(cols, {}, gutter, gutter, plain_cells(9));
    // Three content columns with a gutter between neighbours give 3 + 2 = 5 tracks, and nine cells
    // do the same for the rows. Content sits on even track indices and gutter on odd ones.
    ASSERT_EQ(grid.cols.size(), 5u);
    ASSERT_EQ(grid.rows.size(), 5u);
    EXPECT_EQ(cellgrid_cell_at(grid, 1, 0), nullptr);
    EXPECT_EQ(cellgrid_entry_at(grid, 0, 1), nullptr);
    EXPECT_EQ(pos(cellgrid_parent_of(grid, 1, 1)), "none");
    // Track (2, 2) is content column 1 of content row 1: slot C + 1.
    EXPECT_EQ(cellgrid_cell_at(grid, 2, 2), grid.entries[3 + 1].as_cell());
    // Track (4, 4) is content (2, 2), so its slot is 2 * 3 + 2 = 8, the last one.
    EXPECT_EQ(cellgrid_cell_at(grid, 4, 4), grid.entries[8].as_cell());
    // A cell that is not merged is its own parent, and the answer is in track coordinates, not
    // content ones.
    EXPECT_EQ(pos(cellgrid_parent_of(grid, 4, 2)), "(4, 2)");
    EXPECT_EQ(cellgrid_content_columns(grid), 3u);
}

TEST(CellGrid, SpansAcrossGutters) {
    std::vector<SizeSpec> cols = {kAuto, kAuto, kAuto};
    std::vector<SizeSpec> gutter = {pt(2)};

    // A colspan-2 cell at (0, 0), an ordinary cell in column 2.
    CellGridParts wide{.columns = cols, .column_gutter = gutter};
    wide.entries.push_back(cell(2));
    // Slot 1 is content column 1, which the column gutter moves to track 2.
    wide.entries.push_back(merged(0));
    wide.entries.push_back(cell());
    for (int i = 0; i < 3; ++i) wide.entries.push_back(cell());
    CellGrid grid = assemble_cellgrid(std::move(wide));
    // Gutter column 1 lies between tracks 0 and 2, both covered by the wide cell. Gutter column 3
    // lies between that cell and the next, so nothing spans it.
    EXPECT_EQ(pos(cellgrid_spanning_parent_of(grid, 1, 0)), "(0, 0)");
    EXPECT_EQ(pos(cellgrid_spanning_parent_of(grid, 3, 0)), "none");
    EXPECT_EQ(pos(cellgrid_parent_of(grid, 2, 0)), "(0, 0)");
    // The plain parent lookup gives nothing on a gutter track even where a cell spans it; only the
    // spanning lookup looks across.
    EXPECT_EQ(pos(cellgrid_parent_of(grid, 1, 0)), "none");
    // The entry lookup returns the merged slot itself, while the cell lookup at the same position
    // gives null.
    const GridEntry* second = cellgrid_entry_at(grid, 2, 0);
    ASSERT_TRUE(second && second->as_merged());
    EXPECT_EQ(second->as_merged()->parent, 0u);
    EXPECT_EQ(cellgrid_cell_at(grid, 2, 0), nullptr);
    // Nothing spans the gutter row below the first row.
    EXPECT_EQ(pos(cellgrid_spanning_parent_of(grid, 2, 1)), "none");

    // A rowspan-2 cell at (0, 0) covers the gutter row between its rows.
    CellGridParts tall{.columns = cols, .row_gutter = gutter};
    tall.entries.push_back(cell(1, 2));
    tall.entries.push_back(cell());
    tall.entries.push_back(cell());
    // With three columns, slot 3 is the first of the second row, right below the tall cell.
    tall.entries.push_back(merged(0));
    tall.entries.push_back(cell());
    tall.entries.push_back(cell());
    // This replaces the entries of the first grid, so the pointer `second` must not be read from
    // here on.
    grid = assemble_cellgrid(std::move(tall));
    EXPECT_EQ(pos(cellgrid_spanning_parent_of(grid, 0, 1)), "(0, 0)");
    EXPECT_EQ(pos(cellgrid_parent_of(grid, 0, 2)), "(0, 0)");
    EXPECT_EQ(pos(cellgrid_spanning_parent_of(grid, 0, 2)), "(0, 0)");
    // Track (1, 1) is where the gutter column and gutter row cross. The tall cell is one column
    // wide and does not reach it.
    EXPECT_EQ(pos(cellgrid_spanning_parent_of(grid, 1, 1)), "none");
    EXPECT_EQ(pos(cellgrid_spanning_parent_of(grid, 2, 1)), "none");
}

// The debug text names a merged slot by its parent and a line by where it
// sits against its track.
TEST(CellGrid, DebugTextOfEntriesAndLines) {
    CellGrid grid;
    // Four cells come first so that the merged entry's parent, 3, is the index of a real cell.
    for (int i = 0; i < 4; ++i) grid.entries.push_back(cell());
    grid.entries.push_back(merged(3));
    grid.hlines = {{Line{1, 0, std::nullopt, std::nullopt, LinePlacement::After},
                    Line{1, 1, 2, std::nullopt, LinePlacement::Before}}};
    std::string out;
    debug_cellgrid(out, grid);
    // The leading comma and closing bracket pin the merged slot as the last item of the printed
    // list.
    EXPECT_NE(out.find(", Merged { parent: 3 }]"), std::string::npos) << out;
    EXPECT_NE(out.find("hlines: [[Line { index: 1, start: 0, end: None, stroke: None, position: "
                       "After }, Line { index: 1, start: 1, end: Some(2), stroke: None, "
                       "position: Before }]]"),
              std::string::npos)
        << out;
}

TEST(CellGrid, MergedSlotsWithoutGutter) {
    std::vector<SizeSpec> cols = {kAuto, kAuto};
    CellGridParts parts{.columns = cols};
    parts.entries.push_back(cell());
    parts.entries.push_back(cell(1, 2));
    parts.entries.push_back(cell());
    // Without gutter, track and content positions are the same: slot 3 is (1, 1), and its parent,
    // slot 1, is (1, 0).
    parts.entries.push_back(merged(1));
    CellGrid grid = assemble_cellgrid(std::move(parts));
    EXPECT_EQ(pos(cellgrid_parent_of(grid, 1, 1)), "(1, 0)");
    EXPECT_EQ(pos(cellgrid_spanning_parent_of(grid, 1, 1)), "(1, 0)");
    EXPECT_EQ(pos(cellgrid_parent_of(grid, 0, 1)), "(0, 1)");
    EXPECT_EQ(cellgrid_cell_at(grid, 1, 1), nullptr);
}

TEST(CellGrid, PlainCellsEndBeforeTheGrid) {
    std::vector<SizeSpec> cols = {kAuto, kAuto, kAuto};
    std::vector<SizeSpec> rows = {kAuto, kAuto, kAuto};
    for (bool gutter : {false, true}) {
        std::vector<SizeSpec> g = gutter ? std::vector<SizeSpec>{pt(1)} : std::vector<SizeSpec>{};
        CellGrid grid = cellgrid_from_cells(cols, rows, g, g, plain_cells(4));
        // Content positions are multiplied by this to get track positions, as gutter doubles the
        // distance between neighbours.
        std::size_t step = gutter ? 2 : 1;
        ASSERT_EQ(grid.rows.size(), gutter ? 5u : 3u);
        // The fourth cell is content (0, 1); (1, 1) onwards holds nothing.
        EXPECT_NE(cellgrid_cell_at(grid, 0, step), nullptr);
        // The first pair names its type so that the bare braces after it can take it on. These
        // positions stand for slots 4, 5, 6 and 8, all past the four entries but still inside the
        // tracks, so the lookups answer with null or "none" and do not throw.
        for (auto [x, y] : {std::pair{1, 1}, {2, 1}, {0, 2}, {2, 2}}) {
            std::size_t tx = x * step, ty = y * step;
            EXPECT_EQ(cellgrid_cell_at(grid, tx, ty), nullptr) << x << "," << y;
            EXPECT_EQ(cellgrid_entry_at(grid, tx, ty), nullptr);
            EXPECT_EQ(pos(cellgrid_parent_of(grid, tx, ty)), "none");
            EXPECT_EQ(pos(cellgrid_spanning_parent_of(grid, tx, ty)), "none");
        }
    }
}

TEST(CellGrid, PositionsOutsideTheTracksAreInternalErrors) {
    std::vector<SizeSpec> cols = {kAuto, kAuto};
    std::vector<SizeSpec> gutter = {pt(1)};
    CellGrid grid = cellgrid_from_cells(cols, {}, gutter, {}, plain_cells(4));
    ASSERT_EQ(grid.cols.size(), 3u);
    // Three tracks make 0 to 2 the valid indices, so 3 is the first one outside. Unlike an
    // unfilled slot, such a position throws.
    EXPECT_THROW(cellgrid_cell_at(grid, 3, 0), InternalError);
    EXPECT_THROW(cellgrid_entry_at(grid, 0, 3), InternalError);
    EXPECT_THROW(cellgrid_parent_of(grid, 5, 5), InternalError);
    EXPECT_THROW(cellgrid_spanning_parent_of(grid, 3, 0), InternalError);
    // An empty grid has no position at all.
    CellGrid empty = cellgrid_from_cells({}, {}, {}, {}, {});
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_THROW(cellgrid_cell_at(empty, 0, 0), InternalError);
}

}  // namespace
}  // namespace quorel
