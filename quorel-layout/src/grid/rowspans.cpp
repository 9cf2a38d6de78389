// Cells spanning several rows: registered with their origin row, accounted
// as their rows are placed, laid out once their last row is, and measured
// in the last auto row they span.
#include <algorithm>
#include <utility>
#include <vector>

#include "run.hpp"

namespace quorel::layout::grid_detail {

// Follows each multi-row cell through a list of pending spans. Spans are registered at their
// origin row, gather a height per region as row pieces are accounted, and leave the list once
// their last row is complete, when the cell is laid out into those heights and its frames are
// pushed into the finished regions and the current one. Apart from that path,
// measure_spanning_cell finds what such a cell adds to its last auto row; over gutters that answer
// is settled by fit_spans_over_gutters, which simulates where the following rows land. The index
// returned here tells mark_kept_together which spans are new.
std::size_t Run::register_rowspans(std::size_t y, std::size_t disambiguator) {
    const std::size_t first = s_.pending_rowspans.size();
    for (std::size_t x = 0; x < grid_.cols.size(); ++x) {
        const Cell* cell = cellgrid_cell_at(grid_, x, y);
        if (!cell) continue;
        const std::size_t rowspan = span_in_tracks(grid_, cell->rowspan);
        if (rowspan <= 1) continue;
        PendingRowspan pending;
        pending.x = x;
        pending.y = y;
        pending.disambiguator = disambiguator;
        pending.rowspan = rowspan;
        pending.dx = offset_of(s_, x);
        pending.kept_together = !cell->breakable;
        pending.in_repeated_rows = s_.row_mode.is_repeated;
        s_.pending_rowspans.push_back(std::move(pending));
    }
    return first;
}

// The remaining count includes row y itself. With 3 rows left in the group, a span of 3 tracks is
// kept together and one of 4 is not, as it reaches past the group.
void Run::mark_kept_together(std::size_t first_registered, std::size_t y) {
    if (s_.unbreakable_rows_remaining <= 1) return;
    for (std::size_t i = first_registered; i < s_.pending_rowspans.size(); ++i) {
        PendingRowspan& pending = s_.pending_rowspans[i];
        if (pending.y == y && pending.rowspan <= s_.unbreakable_rows_remaining)
            pending.kept_together = true;
    }
}

// Must run before the region's frame joins finished_frames, because the number of finished frames
// serves as the current region's index.
void Run::account_piece(const RowPiece& piece) {
    const std::size_t region = s_.finished_frames.size();
    for (PendingRowspan& pending : s_.pending_rowspans) {
        if (piece.y < pending.y || piece.y >= pending.y + pending.rowspan) continue;
        // A row that has been accounted to its end counts once; later repetitions of it, as in a
        // repeated header, add no height.
        if (pending.last_accounted_row && piece.y <= *pending.last_accounted_row) continue;
        // The first piece fixes where the cell starts: its region, its offset there and the full
        // height that relative sizes refer to.
        if (region < pending.first_region_index) {
            pending.first_region_index = region;
            pending.dy = piece.dy;
            pending.full_height_at_start = s_.regions.full;
        }
        const std::size_t count = region - pending.first_region_index + 1;
        // Regions without a piece of the span get a zero entry, which keeps index and region in
        // step. A span begun in region 2 with its next piece in region 4 has three heights, the
        // middle one zero.
        if (pending.region_heights.size() < count) pending.region_heights.resize(count);
        pending.region_heights.back() += piece.height;
        // A row broken across regions stays open until its last piece, so that the pieces after
        // the first still count.
        if (piece.is_last) pending.last_accounted_row = piece.y;
    }
}

DiagResult<void> Run::complete_rowspans(const RowPiece& piece, Frame& region,
                                        Length top_headers_height, bool in_repeated_footer) {
    const std::size_t footer_start = grid_.footer ? grid_.footer->inner.start : SIZE_MAX;
    std::vector<PendingRowspan> done;
    std::vector<PendingRowspan> kept;
    for (PendingRowspan& pending : s_.pending_rowspans) {
        const std::size_t end = pending.y + pending.rowspan;
        // A span from row 2 over 3 tracks ends at 5: the last piece of row 4 completes it, and so
        // does a piece of row 5 or later if row 4 was never placed.
        bool complete = end <= piece.y || (end == piece.y + 1 && piece.is_last);
        // A repetition of the footer does not end the spans above it.
        if (in_repeated_footer && piece.y >= footer_start && pending.y < footer_start)
            complete = false;
        (complete ? done : kept).push_back(std::move(pending));
    }
    // The list is replaced before any cell is laid out, so a failing layout leaves only unfinished
    // spans in it.
    s_.pending_rowspans = std::move(kept);
    for (const PendingRowspan& pending : done)
        QTRY(layout_rowspan(pending, &region, top_headers_height));
    return {};
}

// Without a current frame the cells go into finished regions only, so this belongs after the last
// region has been finished.
DiagResult<void> Run::layout_remaining_rowspans() {
    std::vector<PendingRowspan> pending = std::exchange(s_.pending_rowspans, {});
    for (const PendingRowspan& rowspan : pending) QTRY(layout_rowspan(rowspan, nullptr, {}));
    return {};
}

// Lays the cell out at the exact heights gathered for it and spreads the resulting frames over the
// regions, one each, from first_region_index on.
DiagResult<void> Run::layout_rowspan(const PendingRowspan& rowspan, Frame* current,
                                     Length top_headers_height) {
    // No row of the span was placed, so there is no region to put the cell in.
    if (rowspan.region_heights.empty()) return {};
    const Cell* cell = cellgrid_cell_at(grid_, rowspan.x, rowspan.y);
    if (!cell) throw_internal_error("grid layout: a pending rowspan without its cell");
    const Length width = columns_width(s_, rowspan.x, span_in_tracks(grid_, cell->colspan));
    const Length x = placed_x(s_, rowspan.dx, width);

    LayoutRegions regions;
    regions.size = {width, rowspan.region_heights.front()};
    // The backlog points into the span's own heights, so the pending entry must outlive the layout
    // call.
    regions.backlog = std::span<const Length>(rowspan.region_heights).subspan(1);
    regions.expand = {true, true};
    regions.full = rowspan.region_heights.front();
    // Relative sizes inside the cell refer to the height of its first region's piece, unless it
    // may break and spans an auto row; then they refer to the full region height.
    if (!rowspan.kept_together) {
        const std::size_t end = std::min(rowspan.y + rowspan.rowspan, grid_.rows.size());
        for (std::size_t r = rowspan.y; r < end; ++r)
            if (grid_.rows[r].is_auto()) regions.full = rowspan.full_height_at_start;
    }
    Fragment fragment = QTRY(layout_grid_cell(
        *cell, engine_, grid_cell_locator(s_, rowspan.x, rowspan.y, rowspan.disambiguator),
        s_.styles, regions, rowspan.in_repeated_rows));

    std::size_t k = 0;
    for (std::size_t region = rowspan.first_region_index;
         region < s_.finished_frames.size() && k < fragment.size(); ++region, ++k) {
        // The first frame sits at the span's own offset, and continuations start right below the
        // repeated headers. With first region 1, three finished regions and three frames, frames 0
        // and 1 go to regions 1 and 2, and frame 2 to the current region.
        Length y = rowspan.dy;
        if (k > 0)
            y = region < s_.finished_header_info.size()
                    ? s_.finished_header_info[region].repeated_headers_height
                    : Length::zero();
        frame_push_frame(s_.finished_frames[region], Point{x, y}, std::move(fragment[k]));
    }
    if (current && k < fragment.size()) {
        // If no finished region took a frame, the span began in the current one.
        const Length y = k == 0 ? rowspan.dy : top_headers_height;
        frame_push_frame(*current, Point{x, y}, std::move(fragment[k]));
    }
    return {};
}

DiagResult<CellHeights> Run::measure_spanning_cell(const Cell& cell, std::size_t x,
                                                   std::size_t origin_y, std::size_t y,
                                                   std::size_t disambiguator, bool can_skip,
                                                   std::size_t unbreakable_rows,
                                                   const UnbreakableGroup* group) {
    const std::size_t end =
        std::min(origin_y + span_in_tracks(grid_, cell.rowspan), grid_.rows.size());
    // Measured only in the last auto row of its span.
    std::optional<std::size_t> last_auto;
    for (std::size_t r = origin_y; r < end; ++r)
        if (grid_.rows[r].is_auto()) last_auto = r;
    // An earlier auto row asks for nothing, since a later one can still grow to hold the cell. An
    // empty result means that the cell makes no demand on row y.
    if (last_auto != y) return CellHeights{};

    auto in_span = [&](std::size_t r) { return r >= origin_y && r < end; };
    // The height that the span's rows already take in the current region, both those placed and
    // those simulated in the open group.
    Length already;
    for (const RegionRow& row : s_.placed_rows)
        if (const auto* placed = std::get_if<RegionRowFrame>(&row))
            if (in_span(placed->y)) already += placed->frame.height();
    if (group)
        for (const auto& [r, h] : group->rows)
            if (in_span(r)) already += h;

    const PendingRowspan* pending = nullptr;
    // The disambiguator keeps apart copies of one cell that come from repeated rows.
    for (const PendingRowspan& p : s_.pending_rowspans)
        if (p.x == x && p.y == origin_y && p.disambiguator == disambiguator) pending = &p;

    std::vector<Length> heights_in;
    LayoutRegions regions;
    regions.size.width = columns_width(s_, x, span_in_tracks(grid_, cell.colspan));
    regions.expand = s_.regions.expand;
    regions.full = s_.regions.full;
    std::size_t current = 0;  // the index of the current region's frame
    if (unbreakable_rows > 0) {
        // In an unbreakable group the cell is measured as a single piece, with no height limit and
        // no backlog.
        regions.size.height = Length::inf();
    } else {
        std::vector<Length> following;
        following_regions(following, regions.last);
        // Earlier regions offer the cell the heights it got there, and the current one all its
        // room below the repeats. Heights 40 and 70 with 90 after the repeats give 40, 70, 90, so
        // the current frame is index 2.
        if (pending && !pending->region_heights.empty()) {
            heights_in = pending->region_heights;
            heights_in.push_back(s_.height_after_repeats);
            current = pending->region_heights.size();
            regions.full = pending->full_height_at_start;
        } else {
            // A span that began in this region has the room left plus what its rows took: 60 free
            // and 25 already placed make 85.
            heights_in.push_back(s_.regions.size.height + already);
        }
        heights_in.insert(heights_in.end(), following.begin(), following.end());
        regions.size.height = heights_in.front();
    }
    regions.backlog = heights_in.empty() ? std::span<const Length>()
                                         : std::span<const Length>(heights_in).subspan(1);

    Fragment fragment =
        QTRY(layout_grid_cell(cell, engine_, grid_cell_locator(s_, x, origin_y, disambiguator),
                              s_.styles, regions, s_.row_mode.is_repeated));
    // Nothing visible fits here but something follows in a later region, so the caller is told
    // that this region can be skipped.
    if (can_skip && unbreakable_rows == 0 && current < fragment.size() &&
        only_tags(fragment[current])) {
        for (std::size_t k = current + 1; k < fragment.size(); ++k)
            if (fragment[k].has_items()) return CellHeights{true, {}};
    }

    RowHeights heights;
    for (std::size_t k = current; k < fragment.size(); ++k) heights.push_back(fragment[k].height());
    // Only the part beyond the rows above is asked for: with 25 already taken, a frame of 85 needs
    // 60 more. A lone frame of 20 needs nothing, but with several frames the first stays, as zero
    // if need be, to hold the region order.
    if (heights.size() >= 2 || (heights.size() == 1 && heights.front() > already)) {
        heights.front() = length_max(heights.front() - already, Length::zero());
    } else {
        return CellHeights{};
    }

    // Over gutter rows, where the following rows land decides how much of
    // the cell they cover: that waits for the whole row.
    const bool past_group = end > y + std::max<std::size_t>(unbreakable_rows, 1);
    if (grid_.has_gutter && cell.breakable && end > y + 1 && past_group)
        return CellHeights{false, std::move(heights), true, end};
    // No auto row follows within the span, so the fixed rows after y carry the end of the cell.
    subtract_from_end(heights, fixed_rows_height(y + 1, end, s_.regions.full));
    return CellHeights{false, std::move(heights)};
}

// Rows that are not relative add nothing, and an end past the grid is cut off.
Length Run::fixed_rows_height(std::size_t start, std::size_t end, Length full) const {
    Length sum;
    for (std::size_t r = start; r < end && r < grid_.rows.size(); ++r)
        if (const Relative* rel = grid_.rows[r].as_rel()) sum += resolve_rel(*rel, s_.styles, full);
    return sum;
}

// Taking 35 from 30 and 20 removes the last entry and leaves 15. An amount above the sum empties
// the list.
void subtract_from_end(RowHeights& heights, Length amount) {
    while (amount > Length::zero() && !heights.empty()) {
        if (heights.back() <= amount) {
            amount -= heights.back();
            heights.pop_back();
        } else {
            heights.back() -= amount;
            amount = Length::zero();
        }
    }
}

// Changes heights in place, keeping all but its last entry, and returns what follows. Heights of
// 50, 20 with merged 60, 30, 40 leave 60 in heights and carry on with 30, 40.
RowHeights Run::fit_spans_over_gutters(RowHeights& heights, RowHeights merged, std::size_t y,
                                       std::size_t span_end, const UnbreakableGroup* group) {
    // The row's own heights stay for every region but its last; from that
    // one on the set-aside heights take over.
    std::size_t first_region = 0;
    if (!heights.empty()) {
        first_region = heights.size() - 1;
        for (std::size_t k = 0; k < first_region && k < merged.size(); ++k)
            length_set_max(heights[k], merged[k]);
        RowHeights tail;
        tail.push_back(heights.back());
        heights.pop_back();
        for (std::size_t k = first_region; k < merged.size(); ++k) {
            if (k == first_region)
                length_set_max(tail.front(), merged[k]);
            else
                tail.push_back(merged[k]);
        }
        merged = std::move(tail);
    }
    // Rows of the simulated group are not yet taken off the region, so their room is subtracted
    // here.
    Length start_room = s_.regions.size.height;
    if (group)
        for (const auto& row : group->rows) start_room -= row.second;

    const Length plain = fixed_rows_height(y + 1, span_end, s_.regions.full);
    Length covered = plain;
    Length needed;
    for (Length h : merged) needed += h;
    // Each attempt takes off what the previous one found really placed.
    for (int attempt = 0; attempt < 5; ++attempt) {
        RowHeights pieces = merged;
        subtract_from_end(pieces, covered);
        const Length placed =
            simulate_following_rows(pieces, y, span_end, first_region, start_room);
        Length total = placed;
        for (Length h : pieces) total += h;
        if (length_fits(total, needed)) return pieces;
        covered = placed;
    }
    // No attempt covered the cell, so the plain sum of the fixed rows is taken off after all.
    subtract_from_end(merged, plain);
    return merged;
}

// Returns the height that the span's rows after y really take up, without gutters that fall at a
// region break. It changes nothing in the run's state.
Length Run::simulate_following_rows(const RowHeights& pieces, std::size_t y, std::size_t end,
                                    std::size_t first_region, Length start_room) const {
    // The simulated regions: the current one, then the following ones,
    // each without the room of the repeated headers and footer; a region
    // where even those do not fit is skipped.
    const Length repeats = s_.header_height + s_.footer_height;
    RegionsIter regions = regions_iter(s_.regions);
    (void)regions.next();
    Length full = s_.regions.full;
    auto next_region = [&]() -> std::optional<Length> {
        // The limit ends the search when region after region is too small. With repeats of 30, a
        // region of 25 is passed over and one of 100 offers 70.
        for (int guard = 0; guard < 64; ++guard) {
            std::optional<Dimensions> next = regions.next();
            if (!next) return std::nullopt;
            if (next->height > repeats || !next->height.is_finite()) {
                full = next->height;
                return next->height - repeats;
            }
        }
        return std::nullopt;
    };

    // Move to the region of the measured row's last piece, right below it.
    Length remaining = start_room;
    // With first_region 1 and two pieces, the last piece lies two regions past the current one.
    const std::size_t last_piece = first_region + (pieces.empty() ? 0 : pieces.size() - 1);
    for (std::size_t k = 0; k < last_piece; ++k) {
        std::optional<Length> room = next_region();
        if (!room) break;
        remaining = *room;
    }
    if (!pieces.empty()) remaining -= pieces.back();

    Length placed;
    bool at_top = false;
    std::size_t group_left = 0;
    for (std::size_t r = y + 1; r < end && r < grid_.rows.size(); ++r) {
        const bool gutter = is_gutter_track(grid_, r);
        // Gutters are dropped at the top of a region, just as one that does not fit is dropped at
        // the break below.
        if (gutter && at_top) continue;
        Length height;
        if (const Relative* rel = grid_.rows[r].as_rel())
            height = resolve_rel(*rel, s_.styles, full);
        if (!gutter && group_left == 0) {
            // A run of rows that unbreakable cells hold together moves on whole.
            std::size_t span = 0;
            for (std::size_t x = 0; x < grid_.cols.size(); ++x)
                if (const Cell* cell = cellgrid_cell_at(grid_, x, r); cell && !cell->breakable)
                    span = std::max(span, span_in_tracks(grid_, cell->rowspan));
            const Length together = fixed_rows_height(r, r + span, full);
            if (span > 0 && !length_fits(remaining, together)) {
                if (std::optional<Length> room = next_region()) {
                    remaining = *room;
                    at_top = true;
                }
            }
            // The count is in tracks and falls by one per row placed; until it reaches zero, no
            // break is tried within the run.
            group_left = span;
        }
        // When no further region exists the row is placed regardless, and the remaining height may
        // go below zero.
        if (group_left == 0 && !length_fits(remaining, height)) {
            if (std::optional<Length> room = next_region()) {
                remaining = *room;
                at_top = true;
                if (gutter) continue;
            }
        }
        remaining -= height;
        placed += height;
        at_top = false;
        if (group_left > 0) --group_left;
    }
    return placed;
}

// Only spans without any accounted height are dropped; one that already holds heights stays
// pending even if its origin row is among those removed.
void Run::drop_rowspans_of_removed_rows(std::span<const RegionRow> removed) {
    auto removed_row = [&](std::size_t y) {
        for (const RegionRow& row : removed)
            if (std::visit([](const auto& r) { return r.y; }, row) == y) return true;
        return false;
    };
    std::erase_if(s_.pending_rowspans, [&](const PendingRowspan& pending) {
        return pending.region_heights.empty() && removed_row(pending.y);
    });
}

}  // namespace quorel::layout::grid_detail
