#pragma once
// The grid layouter: a resolved `CellGrid` into one frame per region. It
// measures the columns once for the first region, then places the rows one
// by one, moving on to the next region when a row (or a run of rows that
// must stay together) does not fit, and paints the cell fills into each
// finished region at the end. `grid`, `table`, `list` and `enum` all lay out
// through it; every cell body goes through `layout_grid_cell`.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/grid/cellgrid.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/utils/rc.hpp"

namespace quorel::layout {

// How the row being laid out is treated.
struct RowMode {
    // A running height every placed row adds to (measuring a header).
    std::optional<AbsoluteLength> measure = std::nullopt;
    // Rows of a header or footer do not end orphan prevention.
    bool in_header_or_footer = false;
    // A repetition of a header or footer row.
    bool is_repeated = false;
};

// A laid-out row (or one piece of a row split over regions).
struct RegionRowFrame {
    Frame frame;
    std::size_t y = 0;
    bool is_last = true;  // false for every piece but the last of a split row
};
// A fractional row that takes its share of the leftover height when the
// region is finished.
struct RegionRowFraction {
    Fraction fraction;
    std::size_t y = 0;
    std::size_t disambiguator = 0;
};
using RegionRow = std::variant<RegionRowFrame, RegionRowFraction>;

// A cell spanning several rows, waiting until its rows are placed: one per
// layout of its origin row.
struct PendingRowspan {
    // The last row of the span whose height is fully accounted.
    std::optional<std::size_t> last_accounted_row = std::nullopt;
    // Per region covered, from the first on, the height of its rows there.
    std::vector<AbsoluteLength> region_heights = {};
    std::size_t x = 0;
    std::size_t y = 0;
    std::size_t disambiguator = 0;
    std::size_t rowspan = 1;  // in row tracks
    AbsoluteLength dx;
    AbsoluteLength dy;  // of its first row in its first region
    std::size_t first_region_index = SIZE_MAX;
    AbsoluteLength full_height_at_start;
    bool kept_together = false;
    bool in_repeated_rows = false;
};

// What a finished region keeps of its repeated headers: their row count,
// the row after the last of them, their height at its top.
struct FinishedHeaderInfo {
    std::size_t repeated_header_rows = 0;
    std::size_t repeated_headers_end = 0;
    AbsoluteLength repeated_headers_height;
};

// The state of one layouter run. Lengths never hold NaN; heights compare
// with the layout tolerance where "fits" is asked.
struct GridLayoutState {
    LayoutRegions regions;
    std::optional<std::size_t> orphan_check_start = std::nullopt;
    std::vector<RegionRow> placed_rows;
    std::vector<AbsoluteLength> repeated_header_heights;
    Dimensions entry_size;
    AbsoluteLength height_after_repeats;
    std::size_t repeated_header_row_count = 0;
    std::size_t repeated_headers_end_row = 0;
    AbsoluteLength header_height;
    AbsoluteLength footer_height;
    bool may_progress = false;
    RowMode row_mode;
    std::vector<AbsoluteLength> column_widths;  // one per column track, gutters included
    // Per finished region its rows, top to bottom, as (height, row index).
    std::vector<std::vector<std::pair<AbsoluteLength, std::size_t>>> finished_region_rows;
    std::vector<PendingRowspan> pending_rowspans;
    std::vector<Frame> finished_frames;
    std::vector<FinishedHeaderInfo> finished_header_info;  // only with headers
    std::vector<const Repeatable<Header>*> active_repeating_headers;
    Rc<CellGrid> grid;
    // One per entry of the grid (content coordinates): the locator of the
    // cell that starts there, none where no cell does.
    std::vector<std::optional<Locator>> cell_locators;
    StyleChain styles;
    std::span<const Repeatable<Header>> headers_awaiting_row;
    std::span<const Repeatable<Header>> headers_ahead;
    NodeSpan span;
    AbsoluteLength width;  // the sum of the column widths
    std::size_t unbreakable_rows_remaining = 0;
    bool right_to_left = false;
};

// The state for laying out `grid` into `regions`: the cells' locators from
// one split of `locator`, row-major over the cell origins.
GridLayoutState grid_layouter_new(Rc<CellGrid> grid, const LayoutRegions& regions,
                                  StyleChain styles, Locator locator, NodeSpan span);
// The whole run: columns, rows, the last region, fills; one frame per region.
DiagResult<Fragment> grid_layouter_run(GridLayoutState state, PassContext& engine);
// The first step of a run, on its own: every column's width and `width`.
DiagResult<void> grid_measure_columns(GridLayoutState& state, PassContext& engine);
// The locator of the cell whose origin is (x, y); with a disambiguator
// other than 0, a child of it keyed by that number.
Locator grid_cell_locator(GridLayoutState& state, std::size_t x, std::size_t y,
                          std::size_t disambiguator);

// One cell's body into the regions. A `grid.cell` or `table.cell` body gets
// a location (keyed by a copy carrying `is_repeated`) and its tags around
// the frames.
DiagResult<Fragment> layout_grid_cell(const Cell& cell, PassContext& engine, Locator locator,
                                      StyleChain styles, LayoutRegions regions, bool is_repeated);

// The paged layout routines of `grid` and `table`: their kept cell grid
// through the layouter.
DiagResult<Fragment> layout_grid(const Content& grid, PassContext& engine, Locator locator,
                                 StyleChain styles, LayoutRegions regions);
DiagResult<Fragment> layout_table(const Content& table, PassContext& engine, Locator locator,
                                  StyleChain styles, LayoutRegions regions);

// --- Grid lines ----------------------------------------------------------------
//
// Each finished region draws the lines of its track boundaries: explicit
// lines and the cells' own edge strokes, decided boundary by boundary and
// track by track, merged into as few segments as possible.

// Why a stroke is drawn at a place; a higher priority is drawn later.
enum class SegmentPriority : uint8_t {
    from_cells = 0,          // from the adjacent cells, neither set that side itself
    from_cell_override = 1,  // one of the adjacent cells set that side itself
    from_line = 2,           // an explicit line applies there
};

// One line shape of a region: the item to place and its sort keys.
struct GridLineSegment {
    AbsoluteLength thickness;
    SegmentPriority priority = SegmentPriority::from_cells;
    FrameItem item;  // a line shape at its place in the region frame
};

// The explicit lines at one place, folded: none when no line applies there,
// some(none) when the lines that apply draw nothing, else their stroke.
using AppliedLine = std::optional<std::optional<SharedAbsStroke>>;
// What is drawn at one place: nothing, or a stroke with its priority.
using LineDecision = std::optional<std::pair<SharedAbsStroke, SegmentPriority>>;

// The stroke at vertical boundary x (0 to the column count) on row track y.
LineDecision vline_stroke_at(const CellGrid& grid, std::size_t x, std::size_t y,
                             const AppliedLine& line);
// The stroke at horizontal boundary y (0 to the row count) on column track
// x, in a region whose rows are `region_rows` (height, row index): `above`
// is the row placed directly above the boundary there (none at the region's
// top), `header_end` the row after the repeated headers when the boundary
// lies directly below them.
LineDecision hline_stroke_at(const CellGrid& grid,
                             std::span<const std::pair<AbsoluteLength, std::size_t>> region_rows,
                             std::optional<std::size_t> above,
                             std::optional<std::size_t> header_end, bool in_last_region,
                             std::size_t y, std::size_t x, const AppliedLine& line);
// The line shapes of one finished region in drawing order: thinner first,
// at equal thickness lower priority first, else vertical before horizontal.
std::vector<GridLineSegment> grid_region_lines(const GridLayoutState& state, std::size_t region);

// How many cell bodies this process has laid out (for benchmarks).
uint64_t grid_cell_layout_count();

}  // namespace quorel::layout
