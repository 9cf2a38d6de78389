#pragma once
// The parts of cell grid resolution that do not depend on the element
// family: finding a cell's slot, keeping cells out of headers and the footer,
// growing a header's or footer's rows, placing the lines and finishing the
// headers and footer. Positions are content coordinates; slot = x + y · C.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/layout/grid/cellgrid.hpp"
#include "quorel/utils/inline_bit_set.hpp"

namespace quorel::grid_resolve {

// The slots built so far, row-major, growing by whole rows; an absent entry
// is an empty slot. Slots past the end count as empty.
using Slots = std::vector<std::optional<GridEntry>>;

// One error with an optional hint; the caller places it.
HintedMessage hinted(std::string message, std::string_view hint = {});

// What placing a cell sees of the running resolution.
struct PlacementView {
    const Slots& slots;
    std::size_t columns = 1;
    const InlineBitSet& header_rows;  // rows of the headers placed so far
    std::size_t header_rows_end = 0;  // one past the highest of them
    std::size_t header_count = 0;
    std::optional<RowRange> footer;  // the footer placed so far
};

// The slot for a cell whose column and row are given or automatic. A fully
// automatic cell moves `cursor` past itself (by colspan × rowspan when it
// spans every column); otherwise the cursor stays.
HintedMessageResult<std::size_t> find_cell_slot(const PlacementView& view,
                                                std::optional<std::size_t> x,
                                                std::optional<std::size_t> y, std::size_t colspan,
                                                std::size_t rowspan, std::size_t& cursor,
                                                std::size_t first_row, bool in_group);

// Refuses a cell whose rows would overlap a header or the footer.
HintedMessageResult<void> check_header_footer_conflict(const PlacementView& view, std::size_t y,
                                                       std::size_t rowspan);

// The rows of a header or footer once they take in a cell at rows
// y … y + rowspan − 1; rows newly taken in must hold nothing.
HintedMessageResult<RowRange> grow_row_group(const Slots& slots, std::optional<RowRange> range,
                                             bool is_footer, std::size_t first_row, std::size_t y,
                                             std::size_t rowspan, std::size_t columns);

// A horizontal line waiting for the grid's size.
struct PendingHLine {
    std::size_t y = 0;
    std::size_t start = 0;
    std::optional<std::size_t> end;
    std::optional<SharedAbsStroke> stroke;
    bool bottom = false;
    NodeSpan span = NodeSpan::detached();
    bool y_was_automatic = false;
};

// A vertical line waiting for the grid's size; its side is already fixed
// against the text direction.
struct PendingVLine {
    NodeSpan span = NodeSpan::detached();
    std::size_t x = 0;
    std::size_t start = 0;
    std::optional<std::size_t> end;
    std::optional<SharedAbsStroke> stroke;
    LinePlacement position = LinePlacement::Before;
};

struct PlacedLines {
    std::vector<std::vector<Line>> hlines;
    std::vector<std::vector<Line>> vlines;
};

// Each line on its boundary, horizontal ones first, in declared order. A
// bottom or end line is stored before the next track unless there is
// gutter and it is not on the last track.
DiagResult<PlacedLines> place_grid_lines(std::span<const PendingHLine> hlines,
                                         std::span<const PendingVLine> vlines, bool has_gutter,
                                         std::size_t columns, std::size_t rows);

struct FooterRecord {
    NodeSpan span = NodeSpan::detached();
    RowRange range;
    bool repeat = true;
};

// Sorts the headers, marks those whose repetition would never show and,
// with gutter, moves headers and footer into track coordinates. The footer
// must end at the last row; it repeats only when the grid has a body cell.
DiagResult<std::optional<Repeatable<Footer>>> finish_headers_and_footer(
    std::vector<Repeatable<Header>>& headers, const std::optional<FooterRecord>& footer,
    bool has_body_cell, std::size_t rows, bool has_gutter);

}  // namespace quorel::grid_resolve
