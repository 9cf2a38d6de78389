#pragma once
// The grid layouter's run, shared by the files that make it up: the
// layouter itself, rowspans, and repeated headers and footers.
#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "../flow/fields.hpp"
#include "quorel/layout/flow/region_ops.hpp"
#include "quorel/layout/grid/grid_layout.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::layout::grid_detail {

using Length = AbsoluteLength;

// Heights of a row, one per region it occupies.
using RowHeights = std::vector<Length>;

// Rows that must end up in one region, with their heights.
struct UnbreakableGroup {
    std::vector<std::pair<std::size_t, Length>> rows;
    Length height;
};

inline bool is_gutter_track(const CellGrid& grid, std::size_t index) {
    return grid.has_gutter && index % 2 == 1;
}

// A span of content tracks counted in tracks (with gutter, the gutters
// between them too).
inline std::size_t span_in_tracks(const CellGrid& grid, std::size_t span) {
    return grid.has_gutter ? 2 * span - 1 : span;
}

inline Length resolve_rel(const Relative& rel, const StyleChain& styles, Length base) {
    return resolve_relative(fields::resolve_relative(rel, styles), base);
}

// The width of the column tracks [x, x + tracks), cut at the last column.
inline Length columns_width(const GridLayoutState& state, std::size_t x, std::size_t tracks) {
    std::size_t end = std::min(x + tracks, state.column_widths.size());
    Length sum;
    for (std::size_t i = x; i < end; ++i) sum += state.column_widths[i];
    return sum;
}

inline Length offset_of(const GridLayoutState& state, std::size_t x) {
    return columns_width(state, 0, x);
}

// Where a piece of width `w` whose column starts at `dx` goes.
inline Length placed_x(const GridLayoutState& state, Length dx, Length w) {
    return state.right_to_left ? state.width - dx - w : dx;
}

inline bool footer_repeats(const CellGrid& grid) {
    return grid.footer && grid.footer->repeated;
}

// The room repeated headers and a repeated footer take in later regions.
inline Length repeats_height(const GridLayoutState& state) {
    bool headers = !state.active_repeating_headers.empty() || !state.headers_awaiting_row.empty();
    if (!headers && !footer_repeats(*state.grid)) return Length::zero();
    return state.header_height + state.footer_height;
}

inline bool moving_on_helps(const GridLayoutState& state) {
    return state.may_progress ||
           (state.regions.last && state.regions.size.height != state.height_after_repeats);
}

// Whether a frame holds tags only (or nothing).
inline bool only_tags(const Frame& frame) {
    for (const FrameItem& item : frame.items())
        if (!item.second.tag()) return false;
    return true;
}

// Orphan prevention ends with the first ordinary row after the headers.
inline void close_orphan_prevention(GridLayoutState& state) {
    state.orphan_check_start.reset();
    for (const Repeatable<Header>& header : state.headers_awaiting_row)
        if (header.repeated) state.active_repeating_headers.push_back(&header);
    state.headers_awaiting_row = {};
}

// A row piece as a region is finished: its frame's height, its row, its
// place in the region frame.
struct RowPiece {
    Length height;
    std::size_t y = 0;
    Length dy;
    bool is_last = true;
};

// What one cell answers when an auto row is measured: nothing (it does
// not count or needs no height here), heights from the current region
// on, or that the row would start empty here.
struct CellHeights {
    bool skip_row = false;
    RowHeights heights;
    // Heights a breakable span over gutter rows leaves for the simulation
    // of its following rows, and the row after its last.
    bool set_aside = false;
    std::size_t span_end = 0;
};

// Takes `amount` off the end of the heights: whole entries that are not
// larger than what is left to take are dropped, the last one kept shrinks.
void subtract_from_end(RowHeights& heights, Length amount);

class Run {
  public:
    Run(GridLayoutState& state, PassContext& engine)
        : s_(state), engine_(engine), grid_(*state.grid) {}

    DiagResult<void> measure_columns();
    DiagResult<void> rows();
    DiagResult<void> finish_region(bool last);
    DiagResult<void> layout_remaining_rowspans();
    Fragment output();
    // The repeating footer's room, taken at the start of the run.
    DiagResult<void> reserve_footer();

  private:
    DiagResult<void> layout_row(std::size_t y, std::size_t disambiguator);
    // Lays out rows under a row mode, restoring it on every way out; the
    // measured height with a measuring mode.
    DiagResult<Length> layout_rows_in_mode(std::size_t start, std::size_t end, RowMode mode,
                                           std::size_t disambiguator);
    DiagResult<Frame> single_row(std::size_t disambiguator, Length height, std::size_t y);
    DiagResult<std::optional<RowHeights>> measure_auto_row(std::size_t disambiguator, std::size_t y,
                                                           bool can_skip,
                                                           std::size_t unbreakable_rows,
                                                           const UnbreakableGroup* group);
    DiagResult<void> multi_region_row(RowHeights heights, std::size_t y, std::size_t disambiguator);
    DiagResult<UnbreakableGroup> simulate_group(std::size_t first,
                                                std::optional<std::size_t> forced, Length full,
                                                std::size_t disambiguator);
    void push_row(Frame frame, std::size_t y, bool is_last);
    void push_finished(Frame frame, std::vector<std::pair<Length, std::size_t>> rows,
                       FinishedHeaderInfo info);
    void push_empty_region();
    // Inserts the region's fills, then its lines, in front of its items.
    void paint_fills(Frame& frame, const std::vector<std::pair<Length, std::size_t>>& rows,
                     std::vector<GridLineSegment> lines) const;
    DiagResult<void> check_width() const;
    // The regions a cell measures in below the current one.
    void following_regions(std::vector<Length>& backlog, std::optional<Length>& last) const;

    // Rowspans.
    std::size_t register_rowspans(std::size_t y, std::size_t disambiguator);
    void mark_kept_together(std::size_t first_registered, std::size_t y);
    void account_piece(const RowPiece& piece);
    DiagResult<void> complete_rowspans(const RowPiece& piece, Frame& region,
                                       Length top_headers_height, bool in_repeated_footer);
    DiagResult<void> layout_rowspan(const PendingRowspan& rowspan, Frame* current,
                                    Length top_headers_height);
    DiagResult<CellHeights> measure_spanning_cell(const Cell& cell, std::size_t x,
                                                  std::size_t origin_y, std::size_t y,
                                                  std::size_t disambiguator, bool can_skip,
                                                  std::size_t unbreakable_rows,
                                                  const UnbreakableGroup* group);
    // The heights set aside by breakable spans in a grid with gutters,
    // reduced by what their following rows will really cover.
    RowHeights fit_spans_over_gutters(RowHeights& heights, RowHeights merged, std::size_t y,
                                      std::size_t span_end, const UnbreakableGroup* group);
    // How much of the rows (y, end) are placed after a measured row whose
    // pieces are `pieces`: gutter rows at the top of a region and the room
    // a group leaves when it moves on do not count.
    Length simulate_following_rows(const RowHeights& pieces, std::size_t y, std::size_t end,
                                   std::size_t first_region, Length start_room) const;
    // The height of the fixed rows among [start, end) against `full`.
    Length fixed_rows_height(std::size_t start, std::size_t end, Length full) const;
    // Registrations of rows that orphan prevention took out again.
    void drop_rowspans_of_removed_rows(std::span<const RegionRow> removed);

    // Headers and footers.
    DiagResult<void> measure_footer(std::size_t disambiguator);
    DiagResult<std::size_t> header_group(std::size_t y);
    DiagResult<bool> layout_new_headers(std::span<const Repeatable<Header>> group,
                                        bool short_lived);
    DiagResult<void> footer_at_its_place();
    DiagResult<bool> repeated_footer_in_region();
    DiagResult<void> prepare_new_region();
    DiagResult<Length> simulated_headers_height(std::size_t disambiguator);

    GridLayoutState& s_;
    PassContext& engine_;
    const CellGrid& grid_;
};

}  // namespace quorel::layout::grid_detail
