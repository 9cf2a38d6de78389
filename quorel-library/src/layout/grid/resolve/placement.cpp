// Placing cells into the flat slot vector, the rows of headers and the
// footer, and the lines, headers and footer of a finished cell grid.
#include "layout/grid/resolve/placement.hpp"

#include <algorithm>

#include "quorel/layout/grid/cellgrid_resolve.hpp"

namespace quorel::grid_resolve {

namespace {

// Turns requested cell positions into slots of a row-major vector, then puts lines, headers and
// footer into final form. find_cell_slot steps round occupied slots and the rows held by headers
// and the footer, and uses check_header_footer_conflict where the row is fixed. grow_row_group
// instead widens the row range of a header or footer for a cell of its own. The last two functions
// need the final row count, so they run once the cells are placed. Shared state is read through
// PlacementView; what changes is the caller's cursor and header list.
constexpr std::string_view kTooLarge = "cell position too large";

std::unexpected<HintedMessage> fail(std::string message, std::string_view hint = {}) {
    return std::unexpected(hinted(std::move(message), hint));
}

bool slot_taken(const Slots& slots, std::size_t index) {
    return index < slots.size() && slots[index].has_value();
}

// Rows are half-open: with 3 columns and footer rows 4 to 6 exclusive, slots 12 to 17 are inside.
bool in_footer(const PlacementView& view, std::size_t slot) {
    if (!view.footer) return false;
    // Footer rows lie inside the slots, so these products cannot overflow.
    return view.footer->start * view.columns <= slot && slot < view.footer->end * view.columns;
}

// a + b, saturating.
std::size_t add_sat(std::size_t a, std::size_t b) {
    std::size_t sum;
    return __builtin_add_overflow(a, b, &sum) ? SIZE_MAX : sum;
}

}  // namespace

HintedMessage hinted(std::string message, std::string_view hint) {
    HintedMessage out;
    out.push_back(SharedString(message));
    if (!hint.empty()) out.push_back(SharedString(hint));
    return out;
}

HintedMessageResult<void> check_header_footer_conflict(const PlacementView& view, std::size_t y,
                                                       std::size_t rowspan) {
    // Saturating keeps a huge rowspan reaching past the headers and footer; a wrapped sum would
    // look like a small row and miss the conflict.
    const std::size_t end = add_sat(y, rowspan);
    if (view.header_count > 0) {
        // No header row lies at or past `header_rows_end`.
        for (std::size_t r = y; r < std::min(end, view.header_rows_end); ++r)
            if (view.header_rows.contains(r))
                return fail(
                    "cell would conflict with header also spanning row " + std::to_string(r),
                    "try moving the cell or the header");
    }
    // Two half-open ranges overlap when each starts before the other ends. A cell at row 2 with
    // rowspan 3 ends at 5, so it meets a footer on rows 4 to 6, and the message names row 4, the
    // first shared one.
    if (view.footer && y < view.footer->end && end > view.footer->start)
        return fail("cell would conflict with footer also spanning row " +
                        std::to_string(std::max(y, view.footer->start)),
                    "try reducing the cell's rowspan or moving the footer");
    return {};
}

// Handles four cases, by which of x and y are given; the fully automatic one at the end is the one
// that moves the cursor. The column count must not be zero, since slots are divided by it to get
// rows.
HintedMessageResult<std::size_t> find_cell_slot(const PlacementView& view,
                                                std::optional<std::size_t> x,
                                                std::optional<std::size_t> y, std::size_t colspan,
                                                std::size_t rowspan, std::size_t& cursor,
                                                std::size_t first_row, bool in_group) {
    const std::size_t c = view.columns;
    const Slots& slots = view.slots;
    auto invalid_column = [](std::size_t column) {
        return fail("cell could not be placed at invalid column " + std::to_string(column));
    };

    if (x && y) {
        if (*x >= c) return invalid_column(*x);
        // Cells of a header or footer skip this check, because they are meant to lie in such rows.
        if (!in_group) QTRY(check_header_footer_conflict(view, *y, rowspan));
        std::size_t index;
        // With 3 columns, x = 1 and y = 2 give slot 7. The slot is returned even if it is taken,
        // so the caller has to deal with that.
        if (__builtin_mul_overflow(*y, c, &index) || __builtin_add_overflow(index, *x, &index) ||
            index >= kMaxCellGridSlots)
            return fail(std::string(kTooLarge));
        return index;
    }

    if (x) {
        if (*x >= c) return invalid_column(*x);
        std::size_t w;
        if (__builtin_mul_overflow(first_row, c, &w) || __builtin_add_overflow(w, *x, &w))
            return fail(std::string(kTooLarge));
        // Down column x to the first free slot outside headers and footer.
        while (true) {
            if (!slot_taken(slots, w)) {
                if (view.header_rows.contains(w / c)) {
                    // next row
                } else if (in_footer(view, w)) {
                    // Jumps to the same column in the first row below the footer, then tests
                    // again, as that slot may be taken. With 3 columns, x = 1 and a footer ending
                    // at row 4, this is slot 13.
                    w = view.footer->end * c + *x;
                    continue;
                } else {
                    return w;
                }
            }
            // Adding the column count moves down one row and keeps the column. The search ends
            // because slots past the vector's end count as empty.
            if (__builtin_add_overflow(w, c, &w)) return fail(std::string(kTooLarge));
        }
    }

    if (y) {
        if (!in_group) QTRY(check_header_footer_conflict(view, *y, rowspan));
        std::size_t row_start, row_end;
        // Both ends of the row are computed with overflow checks, so the scan below cannot wrap.
        if (__builtin_mul_overflow(*y, c, &row_start) ||
            __builtin_add_overflow(row_start, c, &row_end) || row_start >= kMaxCellGridSlots)
            return fail(std::string(kTooLarge));
        // The first free slot of the row; colspan is checked by the caller.
        for (std::size_t w = row_start; w < row_end; ++w)
            if (!slot_taken(slots, w)) return w;
        return fail(
            "cell could not be placed in row " + std::to_string(*y) + " because it was full",
            "try specifying your cells in a different order");
    }

    std::size_t w = cursor;
    // Leaving a header or the footer may land on a taken slot or in another group, so the tests
    // repeat until none applies. Both jumps go to the first column of a row: with 3 columns and a
    // header on row 1, slot 4 becomes 6.
    while (true) {
        while (slot_taken(slots, w)) ++w;
        const std::size_t row = w / c;
        if (view.header_rows.contains(row)) {
            w = (row + 1) * c;
        } else if (in_footer(view, w)) {
            w = view.footer->end * c;
        } else {
            break;
        }
    }
    // A cell spanning every column takes its rows with it.
    std::size_t step = colspan;
    // In a grid of 3 columns, a cell spanning 3 columns and 2 rows moves the cursor by 6. A
    // narrower cell moves it by its colspan alone, and the slots it fills in lower rows are
    // skipped as taken later.
    if (colspan == c && __builtin_mul_overflow(colspan, rowspan, &step))
        return fail(std::string(kTooLarge));
    // The builtin stores into cursor even when it reports overflow, so cursor is meaningful only
    // after success.
    if (__builtin_add_overflow(w, step, &cursor)) return fail(std::string(kTooLarge));
    return w;
}

// The result is the smallest range covering the old one and the cell. With range 2 to 3 and a cell
// at row 3 with rowspan 2, it is 2 to 5, and rows 3 and 4 are checked. Rows already in the range
// are not, since they may hold the group's own cells.
HintedMessageResult<RowRange> grow_row_group(const Slots& slots, std::optional<RowRange> range,
                                             bool is_footer, std::size_t first_row, std::size_t y,
                                             std::size_t rowspan, std::size_t columns) {
    const std::string_view group = is_footer ? "footer" : "header";
    auto expand_error = [&](std::size_t row) {
        return fail("cell would cause " + std::string(group) + " to expand to non-empty row " +
                        std::to_string(row),
                    "try moving its cells to available rows");
    };
    const std::size_t start = range ? std::min(y, range->start) : y;
    // Reaching this return means first_row is above zero, so the subtraction cannot wrap.
    if (start < first_row) return expand_error(first_row - 1);
    std::size_t cell_end;
    if (__builtin_add_overflow(y, rowspan, &cell_end)) return fail(std::string(kTooLarge));
    const std::size_t end = range ? std::max(cell_end, range->end) : cell_end;

    // Rows newly taken in must be empty; rows past the slots are.
    auto check_rows = [&](std::size_t from, std::size_t to) -> HintedMessageResult<void> {
        for (std::size_t r = from; r < to; ++r) {
            const std::size_t row_start = r * columns;
            // Later rows start even further past the end, so the loop can stop, which also bounds
            // the work for a huge rowspan.
            if (row_start >= slots.size()) break;
            for (std::size_t k = 0; k < columns; ++k)
                if (slot_taken(slots, row_start + k)) return expand_error(r);
        }
        return {};
    };
    // A cell can extend the range at both ends, so the rows above and below it are checked apart.
    // Where a side gains nothing, from equals to and the loop does not run.
    if (range) {
        QTRY(check_rows(start, range->start));
        QTRY(check_rows(range->end, end));
    } else {
        QTRY(check_rows(y, cell_end));
    }
    return RowRange{start, end};
}

DiagResult<PlacedLines> place_grid_lines(std::span<const PendingHLine> hlines,
                                         std::span<const PendingVLine> vlines, bool has_gutter,
                                         std::size_t columns, std::size_t rows) {
    PlacedLines placed;
    auto store = [](std::vector<std::vector<Line>>& boundaries, Line line) {
        // The outer list grows just as far as the highest line placed, so it can be shorter than
        // the number of boundaries; a reader must check its size.
        if (boundaries.size() <= line.index) boundaries.resize(line.index + 1);
        boundaries[line.index].push_back(std::move(line));
    };
    // `far` is a bottom or end line; without gutter, or on the last track,
    // it is the line in front of the next track.
    auto make = [&](std::size_t index, std::size_t count, bool far, std::size_t start,
                    std::optional<std::size_t> end, std::optional<SharedAbsStroke> stroke) {
        // With 3 rows and gutter, a bottom line on row 1 stays at index 1, marked After, which
        // keeps it above the gutter. Without gutter it becomes index 2, marked Before. On row 2,
        // the last, it becomes index 3 either way.
        if (!far || (has_gutter && index + 1 != count))
            return Line{index, start, end, std::move(stroke),
                        far ? LinePlacement::After : LinePlacement::Before};
        return Line{index + 1, start, end, std::move(stroke), LinePlacement::Before};
    };
    for (const PendingHLine& line : hlines) {
        // A line may sit at y equal to rows, since that many rows have one more boundary than
        // tracks.
        if (line.y > rows)
            return hinted_error_at_span(
                line.span,
                hinted("cannot place horizontal line at invalid row " + std::to_string(line.y)));
        // That index names the border below the last row; there is no row there for the line to be
        // at the bottom of.
        if (line.y == rows && line.bottom)
            return hinted_error_at_span(
                line.span,
                hinted("cannot place horizontal line at the 'bottom' position of the bottom "
                       "border (y = " +
                           std::to_string(line.y) + ")",
                       "set the line's position to 'top' or place it at a smaller 'y' index"));
        store(placed.hlines, make(line.y, rows, line.bottom, line.start, line.end, line.stroke));
    }
    for (const PendingVLine& line : vlines) {
        const bool far = line.position == LinePlacement::After;
        if (line.x > columns)
            return hinted_error_at_span(
                line.span,
                hinted("cannot place vertical line at invalid column " + std::to_string(line.x)));
        if (line.x == columns && far)
            return hinted_error_at_span(
                line.span,
                hinted("cannot place vertical line at the 'end' position of the end border (x = " +
                           std::to_string(line.x) + ")",
                       "set the line's position to 'start' or place it at a smaller 'x' index"));
        store(placed.vlines, make(line.x, columns, far, line.start, line.end, line.stroke));
    }
    return placed;
}

DiagResult<std::optional<Repeatable<Footer>>> finish_headers_and_footer(
    std::vector<Repeatable<Header>>& headers, const std::optional<FooterRecord>& footer,
    bool has_body_cell, std::size_t rows, bool has_gutter) {
    // The backward walk below and the later use of headers.back() depend on this order; headers
    // with equal starts keep the order they came in.
    std::stable_sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) {
        return a.inner.range.start < b.inner.range.start;
    });

    // A header is short-lived when it ends where the next header begins (the
    // last one: where the footer or the grid does) and no later header that
    // still repeats has a higher level.
    std::size_t next_start = footer ? footer->range.start : rows;
    // Holds the level of the nearest later header that is not short-lived. Take 4 rows, no footer,
    // and headers on rows 0, 1 and 3 with levels 1, 2 and 1. The last touches the end and is
    // short-lived; the second does not touch it and sets the bound to 2; the first touches the
    // second, but its level 1 is below 2, so it still repeats.
    uint32_t level_bound = 0;
    for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
        Header& header = it->inner;
        if (header.range.end == next_start && header.level >= level_bound) {
            header.short_lived = true;
        } else {
            level_bound = header.level;
        }
        next_start = header.range.start;
    }

    // This must follow the loop above, which compares content rows. Content row r becomes track
    // 2r, so a header on rows 0 to 2 of 3 covers tracks 0 to 4, including the gutter below it. The
    // minimum drops the gutter that would follow the last row.
    if (has_gutter) {
        const std::size_t last_track = rows == 0 ? 0 : 2 * rows - 1;
        for (Repeatable<Header>& header : headers) {
            header.inner.range.start *= 2;
            header.inner.range.end = std::min(2 * header.inner.range.end, last_track);
        }
    }

    if (!footer) return std::nullopt;
    // Compared before the conversion below, while both numbers still count content rows.
    if (footer->range.end != rows)
        return hinted_error_at_span(footer->span, hinted("footer must end at the last row"));
    std::size_t start = footer->range.start;
    std::size_t end = footer->range.end;
    if (has_gutter) {
        // The footer takes in the gutter above it, unless a header directly
        // above already holds it, and leaves out the gutter below its end.
        start *= 2;
        // With 5 rows and a footer on rows 3 to 5, start becomes 6 and end 9. A header ending at
        // row 3 now ends at track 6 and already owns gutter track 5, so the footer stays at 6;
        // otherwise it starts at 5.
        const bool header_above = !headers.empty() && headers.back().inner.range.end == start;
        if (!header_above && start > 0) start -= 1;
        end = end == 0 ? 0 : 2 * end - 1;
    }
    return Repeatable<Footer>{Footer{start, end, 1}, footer->repeat && has_body_cell};
}

}  // namespace quorel::grid_resolve
