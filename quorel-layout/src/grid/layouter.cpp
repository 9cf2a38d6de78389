// The grid layouter's run: columns measured once, rows placed region by
// region, regions finished into frames, fills painted at the end.
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "quorel/query/locator_split.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/visualize/shape.hpp"
#include "run.hpp"

namespace quorel::layout {

namespace grid_detail {

// The row builders call this before they create frames as wide as the whole grid, so an unbounded
// width ends as an error at the grid's span.
DiagResult<void> Run::check_width() const {
    if (!s_.width.is_finite())
        return error_at_span(s_.span, SharedString("cannot create grid with infinite width"));
    return {};
}

// Resolves widths in order of priority: relative columns, then auto columns by measuring their
// cells, then fractions from what is left. With 300 available and columns 100, auto, 1fr and 2fr,
// an auto width of 50 leaves 150, so the fractions become 50 and 100.
DiagResult<void> Run::measure_columns() {
    const Length W = s_.regions.size.width;
    const std::size_t cols = grid_.cols.size();
    const std::size_t rows = grid_.rows.size();

    Length rel_sum;
    Fraction fr_sum;
    bool has_fr = false;
    for (std::size_t x = 0; x < cols; ++x) {
        const SizeSpec& spec = grid_.cols[x];
        if (const Relative* rel = spec.as_rel()) {
            s_.column_widths[x] = resolve_rel(*rel, s_.styles, W);
            rel_sum += s_.column_widths[x];
        } else if (const Fraction* fr = spec.as_fr()) {
            fr_sum = fr_sum + *fr;
            has_fr = true;
        }
    }

    const Length available = W - rel_sum;
    // The relative columns alone are too wide, for example 80 and 50 in a width of 100. Auto and
    // fraction columns then keep the zero width set by grid_layouter_new, and the grid overflows.
    if (available < Length::zero()) {
        s_.width = columns_width(s_, 0, cols);
        return {};
    }

    // Auto columns, left to right.
    Length auto_sum;
    std::size_t auto_count = 0;
    // The order matters: a spanning cell subtracts the widths of columns already measured, and
    // column x itself still counts as zero until its loop ends.
    for (std::size_t x = 0; x < cols; ++x) {
        if (!grid_.cols[x].is_auto()) continue;
        Length width;
        for (std::size_t y = 0; y < rows; ++y) {
            std::optional<Axes<std::size_t>> origin = cellgrid_parent_of(grid_, x, y);
            // A cell is measured only in the row where it starts, so a rowspan is not laid out
            // again for each row it covers.
            if (!origin || origin->y != y) continue;
            const Cell* cell = cellgrid_cell_at(grid_, origin->x, y);
            if (!cell) continue;
            const std::size_t colspan = span_in_tracks(grid_, cell->colspan);
            const std::size_t first = origin->x;
            const std::size_t end = std::min(first + colspan, cols);
            if (colspan > 1) {
                // A spanning cell widens only the last auto column it covers, because by then the
                // widths of the others are known. A body 100 wide over a relative column of 40 and
                // an auto column asks the auto column for 60.
                std::optional<std::size_t> last_auto;
                for (std::size_t i = first; i < end; ++i)
                    if (grid_.cols[i].is_auto()) last_auto = i;
                if (last_auto != x) continue;
                // If every fraction column lies inside the span, those columns will take up the
                // spare width under this cell, so it need not widen an auto column. This needs a
                // finite width, as otherwise there is no definite remainder to share.
                if (W.is_finite() && has_fr) {
                    bool all_fr_inside = true;
                    for (std::size_t i = 0; i < cols && all_fr_inside; ++i)
                        if (grid_.cols[i].as_fr() && (i < first || i >= end)) all_fr_inside = false;
                    if (all_fr_inside) continue;
                }
            }

            // Rows of fixed size bound the measurement; anything else gets
            // the full height.
            const std::size_t rowspan = span_in_tracks(grid_, cell->rowspan);
            const std::size_t row_end = std::min(y + rowspan, rows);
            Length height;
            bool all_rel = true;
            for (std::size_t r = y; r < row_end; ++r) {
                const Relative* rel = grid_.rows[r].as_rel();
                if (!rel) {
                    all_rel = false;
                    break;
                }
                height += resolve_rel(*rel, s_.styles, s_.regions.full);
            }
            if (!all_rel) height = s_.regions.full;

            const Length covered = columns_width(s_, first, colspan);
            // Only the cell's width is kept: a grid it ends with need not lay
            // out its rows, which keeps nested grids from being laid out at
            // two widths on every level.
            LayoutRegions regions = regions_from_region({{available, height}, {false, false}});
            regions.width_only = true;
            Fragment fragment = QTRY(layout_grid_cell(
                *cell, engine_, grid_cell_locator(s_, first, y, 0), s_.styles, regions, false));
            Frame frame = fragment_into_frame(std::move(fragment));
            // A body narrower than the columns already covered gives a negative difference, which
            // leaves the width where it was, at least zero.
            length_set_max(width, frame.width() - covered);
        }
        s_.column_widths[x] = width;
        auto_sum += width;
        ++auto_count;
    }

    const Length remaining = available - auto_sum;
    if (remaining < Length::zero()) {
        // The auto columns overflow: share the room fairly, narrow columns
        // keeping their width.
        Length redistribute = available;
        std::size_t count = auto_count;
        Length fair = -Length::inf();
        bool taken = true;
        // Each pass keeps the columns that fit under the fair share and divides the rest again.
        // With 100 for columns of 10, 50 and 80, the share is first 33.3, so 10 is kept; then 90 /
        // 2 = 45, nothing more fits, and the two wide columns are cut to 45. Testing against the
        // previous share stops a column from being taken twice.
        while (taken && count != 0) {
            const Length last = fair;
            fair = redistribute / static_cast<double>(count);
            taken = false;
            for (std::size_t x = 0; x < cols; ++x) {
                if (!grid_.cols[x].is_auto()) continue;
                const Length w = s_.column_widths[x];
                if (last < w && w <= fair) {
                    redistribute -= w;
                    --count;
                    taken = true;
                }
            }
        }
        for (std::size_t x = 0; x < cols; ++x)
            if (grid_.cols[x].is_auto() && s_.column_widths[x] > fair) s_.column_widths[x] = fair;
    } else if (!fr_sum.is_zero()) {
        // Fractions are served only when the auto columns did not overflow; otherwise they stay at
        // zero width.
        for (std::size_t x = 0; x < cols; ++x)
            if (const Fraction* fr = grid_.cols[x].as_fr())
                s_.column_widths[x] = scale_by_ratio(*fr, fr_sum, remaining);
    }
    s_.width = columns_width(s_, 0, cols);
    return {};
}

// Walks the tracks in order and hands header and footer rows to their own routines. There is no
// increment in the loop head because header_group returns the row to continue from.
DiagResult<void> Run::rows() {
    const std::size_t rows = grid_.rows.size();
    for (std::size_t y = 0; y < rows;) {
        // Only the front entry is compared, so this relies on the list being in row order and on
        // headers already laid out having been taken off it.
        if (!s_.headers_ahead.empty()) {
            const RowRange& next = s_.headers_ahead.front().inner.range;
            if (next.start <= y && y < next.end) {
                y = QTRY(header_group(y));
                continue;
            }
        }
        // A repeating footer ends the walk: the rows from its start onward belong to
        // footer_at_its_place and must not be laid out again as ordinary rows.
        if (footer_repeats(grid_) && y == grid_.footer->inner.start) {
            QTRY(footer_at_its_place());
            break;
        }
        QTRY(layout_rows_in_mode(y, y + 1, RowMode{}, 0));
        // Also needed when the row placed nothing, as with an auto row without heights, where
        // push_row is not reached to do this.
        close_orphan_prevention(s_);
        ++y;
    }
    return {};
}

// Lays out a run of rows under a temporary mode and restores the previous one on success and on
// error alike, so calls can nest. The result is the height gathered in the mode's measure, or zero
// if it has none; fraction rows and auto rows split over regions add nothing to it.
DiagResult<Length> Run::layout_rows_in_mode(std::size_t start, std::size_t end, RowMode mode,
                                            std::size_t disambiguator) {
    RowMode saved = std::exchange(s_.row_mode, std::move(mode));
    for (std::size_t y = start; y < end; ++y) {
        DiagResult<void> placed = layout_row(y, disambiguator);
        if (!placed) {
            s_.row_mode = std::move(saved);
            return std::unexpected(std::move(placed).error());
        }
    }
    const Length measured = s_.row_mode.measure.value_or(Length::zero());
    s_.row_mode = std::move(saved);
    return measured;
}

DiagResult<void> Run::layout_row(std::size_t y, std::size_t disambiguator) {
    const bool gutter = is_gutter_track(grid_, y);
    // A row inside an unbreakable group must not start a region, as that would tear the group
    // apart. A gutter does not either, since it would be dropped at the top of the new region.
    if (s_.unbreakable_rows_remaining == 0 && !gutter && regions_current_exhausted(s_.regions))
        QTRY(finish_region(false));

    // Each successful exit goes through here, skipped gutters included, because simulate_group
    // counts gutter tracks among the group's rows. Missing one would keep later rows in the group.
    auto done = [&]() -> DiagResult<void> {
        if (s_.unbreakable_rows_remaining > 0) --s_.unbreakable_rows_remaining;
        return {};
    };
    if (gutter && s_.placed_rows.empty()) return done();

    if (!gutter) {
        const std::size_t registered = register_rowspans(y, disambiguator);
        if (s_.unbreakable_rows_remaining == 0) {
            std::optional<std::size_t> forced;
            // A footer that does not repeat is kept in one piece: with 10 tracks and a footer
            // starting at 8, the group is forced to 2 rows.
            if (grid_.footer && !grid_.footer->repeated && y >= grid_.footer->inner.start)
                forced = grid_.rows.size() - grid_.footer->inner.start;
            UnbreakableGroup group =
                QTRY(simulate_group(y, forced, s_.regions.full, disambiguator));
            // Moves on until the group fits. Once moving_on_helps says no, the group is placed
            // anyway, so one taller than the regions cannot loop forever.
            while (!length_fits(s_.regions.size.height, group.height) && moving_on_helps(s_))
                QTRY(finish_region(false));
            // The count includes the current row and is zero when no unbreakable cell starts here,
            // which leaves the row free to break.
            s_.unbreakable_rows_remaining = group.rows.size();
        }
        mark_kept_together(registered, y);
    }

    const SizeSpec& spec = grid_.rows[y];
    if (const Relative* rel = spec.as_rel()) {
        const Length height = resolve_rel(*rel, s_.styles, s_.regions.full);
        // The row is laid out once, and the same frame is carried along if it has to move to a
        // later region.
        Frame frame = QTRY(single_row(disambiguator, height, y));
        if (s_.row_mode.measure) *s_.row_mode.measure += height;
        while (s_.unbreakable_rows_remaining == 0 &&
               !length_fits(s_.regions.size.height, frame.height()) && moving_on_helps(s_)) {
            QTRY(finish_region(false));
            // The move may have left this gutter at the head of an empty region, where it has
            // nothing to separate.
            if (gutter && s_.placed_rows.empty()) return done();
        }
        push_row(std::move(frame), y, true);
    } else if (const Fraction* fr = spec.as_fr()) {
        if (!s_.row_mode.in_header_or_footer) close_orphan_prevention(s_);
        // The height is unknown until the region is complete, so only the fraction is stored. The
        // disambiguator goes with it because finish_region lays the row out later and needs the
        // same cell locators.
        s_.placed_rows.push_back(RegionRowFraction{*fr, y, disambiguator});
    } else {
        // An empty answer means the row should start in the next region. The second attempt
        // forbids skipping, so it has to yield heights.
        std::optional<RowHeights> heights =
            QTRY(measure_auto_row(disambiguator, y, true, s_.unbreakable_rows_remaining, nullptr));
        if (!heights) {
            QTRY(finish_region(false));
            heights = QTRY(
                measure_auto_row(disambiguator, y, false, s_.unbreakable_rows_remaining, nullptr));
            if (!heights) throw_internal_error("grid layout: an auto row found no region");
        }
        // One height means the row stays in this region, and several mean it is split, one per
        // region. With none, no cell gave the row a height and nothing is placed.
        if (heights->size() == 1) {
            Frame frame = QTRY(single_row(disambiguator, heights->front(), y));
            push_row(std::move(frame), y, true);
            if (s_.row_mode.measure) *s_.row_mode.measure += heights->front();
        } else if (heights->size() > 1) {
            QTRY(multi_region_row(std::move(*heights), y, disambiguator));
        }
    }
    return done();
}

// Builds the frame of an unsplit row whose height is settled. Cells spanning several rows are left
// out here, since their height depends on rows not yet placed.
DiagResult<Frame> Run::single_row(std::size_t disambiguator, Length height, std::size_t y) {
    QTRY(check_width());
    if (!height.is_finite())
        return error_at_span(s_.span, SharedString("cannot create grid with infinite height"));
    Frame output = frame_new_soft({s_.width, height});
    const bool auto_row = grid_.rows[y].is_auto();
    for (std::size_t x = 0; x < grid_.cols.size(); ++x) {
        const Cell* cell = cellgrid_cell_at(grid_, x, y);
        if (!cell || span_in_tracks(grid_, cell->rowspan) != 1) continue;
        const Length w = columns_width(s_, x, span_in_tracks(grid_, cell->colspan));
        LayoutRegions regions;
        regions.size = {w, height};
        // A breakable auto row keeps the region's full height as its base, the same one
        // measure_auto_row used, so relative heights inside the cell resolve as they did when
        // measured. Other rows use their own height.
        regions.full = auto_row && s_.unbreakable_rows_remaining == 0 ? s_.regions.full : height;
        regions.expand = {true, true};
        Fragment fragment =
            QTRY(layout_grid_cell(*cell, engine_, grid_cell_locator(s_, x, y, disambiguator),
                                  s_.styles, regions, s_.row_mode.is_repeated));
        Frame frame = fragment_into_frame(std::move(fragment));
        const Length dx = offset_of(s_, x);
        frame_push_frame(output, Point{placed_x(s_, dx, frame.width()), Length::zero()},
                         std::move(frame));
    }
    return output;
}

// Appends the heights later regions offer to ordinary rows. With 30 taken by repeated rows, a
// backlog of 200 and 200 and a last height of 300 become 170, 170 and 270.
void Run::following_regions(std::vector<Length>& backlog, std::optional<Length>& last) const {
    const Length shorten = repeats_height(s_);
    for (Length h : s_.regions.backlog) backlog.push_back(h - shorten);
    if (s_.regions.last) last = *s_.regions.last - shorten;
}

// Returns the tallest cell height for each region the row reaches, or an empty optional if the row
// should skip the current region. Nothing is placed. A group is passed only while simulate_group
// is trying out rows that have not been laid out yet.
DiagResult<std::optional<RowHeights>> Run::measure_auto_row(std::size_t disambiguator,
                                                            std::size_t y, bool can_skip,
                                                            std::size_t unbreakable_rows,
                                                            const UnbreakableGroup* group) {
    // The regions every cell spanning this row alone measures in.
    std::vector<Length> backlog;
    LayoutRegions regions;
    regions.full = s_.regions.full;
    regions.expand = s_.regions.expand;
    if (unbreakable_rows > 0) {
        // Within an unbreakable group the height is unlimited and no later regions are offered, so
        // cells have no region end to break at.
        regions.size.height = Length::inf();
    } else {
        regions.size.height = s_.regions.size.height;
        backlog.reserve(s_.regions.backlog.size());
        following_regions(backlog, regions.last);
    }
    regions.backlog = backlog;

    RowHeights heights;
    // Heights of spanning cells that cannot be settled yet. They wait until every cell of the row
    // has been seen, because fit_spans_over_gutters compares them with the combined heights.
    RowHeights set_aside;
    std::size_t span_end = 0;
    auto combine_into = [](RowHeights& into, const RowHeights& more) {
        // Takes the maximum region by region: {50, 20} combined with {30, 40, 10} gives {50, 40,
        // 10}.
        if (into.size() < more.size()) into.resize(more.size());
        for (std::size_t k = 0; k < more.size(); ++k) length_set_max(into[k], more[k]);
    };
    auto combine = [&](const RowHeights& more) { combine_into(heights, more); };
    for (std::size_t x = 0; x < grid_.cols.size(); ++x) {
        std::optional<Axes<std::size_t>> origin = cellgrid_parent_of(grid_, x, y);
        if (!origin || origin->x != x) continue;
        const Cell* cell = cellgrid_cell_at(grid_, x, origin->y);
        if (!cell) continue;
        // A spanning cell is visited in each auto row it crosses, not just its first, since any of
        // those rows may have to grow for it.
        if (span_in_tracks(grid_, cell->rowspan) != 1) {
            CellHeights answer = QTRY(measure_spanning_cell(*cell, x, origin->y, y, disambiguator,
                                                            can_skip, unbreakable_rows, group));
            if (answer.skip_row) return std::optional<RowHeights>();
            if (answer.set_aside) {
                combine_into(set_aside, answer.heights);
                span_end = std::max(span_end, answer.span_end);
            } else {
                combine(answer.heights);
            }
            continue;
        }
        if (origin->y != y) continue;
        regions.size.width = columns_width(s_, x, span_in_tracks(grid_, cell->colspan));
        Fragment fragment =
            QTRY(layout_grid_cell(*cell, engine_, grid_cell_locator(s_, x, y, disambiguator),
                                  s_.styles, regions, s_.row_mode.is_repeated));
        // If the first piece holds only tags while a later one has real content, the row would
        // leave an empty stub here, so the caller is told to skip. A cell whose later pieces are
        // empty too does not cause a skip.
        if (can_skip && unbreakable_rows == 0 && fragment.size() > 1 && only_tags(fragment[0])) {
            for (std::size_t k = 1; k < fragment.size(); ++k)
                if (fragment[k].has_items()) return std::optional<RowHeights>();
        }
        RowHeights mine;
        for (std::size_t k = 0; k < fragment.size(); ++k) mine.push_back(fragment[k].height());
        combine(mine);
    }
    if (!set_aside.empty()) {
        RowHeights rest = fit_spans_over_gutters(heights, std::move(set_aside), y, span_end, group);
        // What comes back are heights for further regions, so they are appended and not combined
        // with the existing entries.
        heights.insert(heights.end(), rest.begin(), rest.end());
    }
    return std::optional<RowHeights>(std::move(heights));
}

// Lays out a row that breaks over regions. First the heights are stretched to the regions, then
// every cell is laid out against them, and finally the pieces are placed with a region change
// between them.
DiagResult<void> Run::multi_region_row(RowHeights heights, std::size_t y,
                                       std::size_t disambiguator) {
    QTRY(check_width());
    const std::size_t n = heights.size();
    // A split row fills every region it leaves.
    const bool has_fraction = std::any_of(s_.placed_rows.begin(), s_.placed_rows.end(),
                                          [](const RegionRow& row) { return row.index() == 1; });
    // With a fraction row in the region, the spare room belongs to that row, so the first piece
    // keeps its measured height.
    if (!has_fraction) heights[0] = s_.regions.size.height;
    const Length shorten = s_.header_height + s_.footer_height;
    RegionsIter following = regions_iter(s_.regions);
    (void)following.next();
    // Only the middle pieces are stretched; the last keeps its measured height so that rows can
    // follow it. With 60 left, later regions of 200 and 20 for header and footer, {55, 170, 40}
    // becomes {60, 180, 40}. The iterator starts at the current region, hence the step skipped
    // above.
    for (std::size_t k = 1; k + 1 < n; ++k) {
        std::optional<Dimensions> next = following.next();
        if (!next) break;
        heights[k] = next->height - shorten;
    }
    for (Length h : heights)
        if (!h.is_finite())
            return error_at_span(s_.span, SharedString("cannot create grid with infinite height"));

    std::vector<Frame> frames;
    frames.reserve(n);
    for (Length h : heights) frames.push_back(frame_new_soft({s_.width, h}));

    // The cells are offered exactly the row's own heights, so their breaks line up with the row
    // frames.
    std::vector<Length> backlog(heights.begin() + 1, heights.end());
    for (std::size_t x = 0; x < grid_.cols.size(); ++x) {
        const Cell* cell = cellgrid_cell_at(grid_, x, y);
        if (!cell || span_in_tracks(grid_, cell->rowspan) != 1) continue;
        LayoutRegions regions;
        regions.size = {columns_width(s_, x, span_in_tracks(grid_, cell->colspan)), heights[0]};
        regions.full = s_.regions.full;
        regions.backlog = backlog;
        regions.expand = {true, true};
        Fragment fragment =
            QTRY(layout_grid_cell(*cell, engine_, grid_cell_locator(s_, x, y, disambiguator),
                                  s_.styles, regions, s_.row_mode.is_repeated));
        const Length dx = offset_of(s_, x);
        // A cell may yield fewer pieces than the row has, in which case the later row frames get
        // nothing from it.
        for (std::size_t k = 0; k < fragment.size() && k < n; ++k) {
            Frame& piece = fragment[k];
            const Length at = placed_x(s_, dx, piece.width());
            frame_push_frame(frames[k], Point{at, Length::zero()}, std::move(piece));
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        // Only the final piece is marked as the row's last. No region is finished after it, so the
        // next row can continue below.
        push_row(std::move(frames[k]), y, k + 1 == n);
        if (k + 1 < n) QTRY(finish_region(false));
    }
    return {};
}

// Finds the rows that must stay together from `first` on, with their total height, without placing
// them. An unbreakable cell of 2 rows in row 3 and one of 3 rows in row 4 chain into rows 3 to 6,
// because each row can extend the countdown. With `forced` the length is fixed and cells are not
// consulted.
DiagResult<UnbreakableGroup> Run::simulate_group(std::size_t first,
                                                 std::optional<std::size_t> forced, Length full,
                                                 std::size_t disambiguator) {
    UnbreakableGroup group;
    std::size_t rows_left = forced.value_or(0);
    for (std::size_t y = first; y < grid_.rows.size(); ++y) {
        if (!forced) {
            std::size_t largest = 0;
            for (std::size_t x = 0; x < grid_.cols.size(); ++x) {
                const Cell* cell = cellgrid_cell_at(grid_, x, y);
                if (cell && !cell->breakable)
                    largest = std::max(largest, span_in_tracks(grid_, cell->rowspan));
            }
            rows_left = std::max(rows_left, largest);
        }
        // Reached at the first row when no unbreakable cell starts there, so the group comes back
        // empty.
        if (rows_left == 0) break;

        // A fraction row counts as zero, since its share is known only when the region is
        // finished.
        Length height;
        const SizeSpec& spec = grid_.rows[y];
        if (const Relative* rel = spec.as_rel()) {
            height = resolve_rel(*rel, s_.styles, full);
        } else if (spec.is_auto()) {
            // Passing the countdown makes the measurement unlimited in height, and passing the
            // group lets spanning cells take the rows simulated so far into account.
            std::optional<RowHeights> heights =
                QTRY(measure_auto_row(disambiguator, y, false, rows_left, &group));
            if (heights && !heights->empty()) height = heights->front();
        }
        group.rows.emplace_back(y, height);
        group.height += height;
        if (rows_left == 1) break;
        --rows_left;
    }
    return group;
}

// Takes the height off the region without checking that it fits; callers have to decide that
// first. Header and footer rows leave the orphan check open, because only an ordinary row
// justifies keeping a header.
void Run::push_row(Frame frame, std::size_t y, bool is_last) {
    if (!s_.row_mode.in_header_or_footer) close_orphan_prevention(s_);
    s_.regions.size.height -= frame.height();
    s_.placed_rows.push_back(RegionRowFrame{std::move(frame), y, is_last});
}

// Turns the placed rows into one finished frame: trims the end, lets the footer in, totals the
// heights, then stacks the rows and completes rowspans. Unless this is the last region, the next
// one is prepared afterwards.
DiagResult<void> Run::finish_region(bool last) {
    // Headers with no ordinary row after them move on to the next region.
    std::optional<std::size_t> orphans = std::exchange(s_.orphan_check_start, std::nullopt);
    if (!last && orphans) {
        const std::size_t a = *orphans;
        if (a <= s_.placed_rows.size()) {
            // The rowspans have to go before the rows are erased, since the rows themselves are
            // what is passed on. With 5 placed rows and a check start of 3, rows 3 and 4 are
            // removed. In the last region there is nowhere to move to, so headers stay.
            drop_rowspans_of_removed_rows(std::span<const RegionRow>(s_.placed_rows).subspan(a));
            s_.placed_rows.erase(s_.placed_rows.begin() + static_cast<std::ptrdiff_t>(a),
                                 s_.placed_rows.end());
            if (a == 0) s_.repeated_headers_end_row = 0;
        }
        // The count indexes into the placed rows, so it may not reach past those that remain.
        s_.repeated_header_row_count = std::min(s_.repeated_header_row_count, a);
    }

    // No region ends with a gutter row.
    if (grid_.has_gutter && !s_.placed_rows.empty()) {
        const RegionRow& back = s_.placed_rows.back();
        const std::size_t y = std::visit([](const auto& row) { return row.y; }, back);
        // In a grid with gutters the odd tracks are the gutters: 0 is a row, 1 a gutter, 2 a row.
        // Fraction gutters are caught as well, as both kinds of entry carry their track number.
        if (y % 2 == 1) {
            s_.placed_rows.pop_back();
            s_.repeated_header_row_count =
                std::min(s_.repeated_header_row_count, s_.placed_rows.size());
        }
    }

    // Comes after the trimming and before the totals, so that any rows it places are not trimmed
    // and are counted below.
    const bool repeated_footer = QTRY(repeated_footer_in_region());

    Fraction fr_total;
    Length used;
    for (const RegionRow& row : s_.placed_rows) {
        if (const auto* f = std::get_if<RegionRowFraction>(&row))
            fr_total = fr_total + f->fraction;
        else
            used += std::get<RegionRowFrame>(row).frame.height();
    }

    // The frame shrinks to its rows unless a fraction row is there to fill it: 180 of rows in a
    // region of 300 gives 180, or 300 with a fraction. An unlimited region has no height to fill.
    Length height = length_min(s_.entry_size.height, used);
    if (!fr_total.is_zero() && s_.entry_size.height.is_finite()) height = s_.entry_size.height;
    const Length width = length_min(s_.entry_size.width, s_.width);
    if (!width.is_finite())
        return error_at_span(s_.span, SharedString("cannot create grid with infinite width"));
    Frame output = frame_new_soft({width, height});

    // Emptied here so that preparing the next region starts from a clean list.
    std::vector<RegionRow> rows = std::exchange(s_.placed_rows, {});
    std::vector<std::pair<Length, std::size_t>> recorded;
    recorded.reserve(rows.size());
    Length dy;
    Length top_headers_height;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::optional<Frame> laid;
        std::size_t y = 0;
        if (auto* f = std::get_if<RegionRowFraction>(&rows[i])) {
            // With a full height of 300 and 180 used, rows of 1fr and 2fr receive 40 and 80.
            const Length share = scale_by_ratio(f->fraction, fr_total, s_.regions.full - used);
            laid = QTRY(single_row(f->disambiguator, share, f->y));
            y = f->y;
        } else {
            RegionRowFrame& placed = std::get<RegionRowFrame>(rows[i]);
            laid = std::move(placed.frame);
            y = placed.y;
        }
        Frame& frame = *laid;
        // The repeated headers are the first rows of the region. Their height is added before
        // complete_rowspans is called, so it already includes the current row.
        if (i < s_.repeated_header_row_count) top_headers_height += frame.height();
        const Length h = frame.height();
        // A fraction row is not split over regions, so its only piece is also its last.
        const bool is_last = !std::holds_alternative<RegionRowFrame>(rows[i]) ||
                             std::get<RegionRowFrame>(rows[i]).is_last;
        // The piece records the offset before this row is added to it, which is where the row's
        // top lies in the frame.
        const RowPiece piece{h, y, dy, is_last};
        account_piece(piece);
        QTRY(complete_rowspans(piece, output, top_headers_height, repeated_footer));
        frame_push_frame(output, Point{Length::zero(), dy}, std::move(frame));
        recorded.emplace_back(h, y);
        dy += h;
    }

    push_finished(std::move(output), std::move(recorded),
                  FinishedHeaderInfo{s_.repeated_header_row_count, s_.repeated_headers_end_row,
                                     top_headers_height});
    // Has to follow push_finished, which advances the regions; otherwise the preparation would
    // work on the region just closed.
    if (!last) QTRY(prepare_new_region());
    return {};
}

// Frames and row lists must be added together, because output pairs them by index. The regions
// advance first, so the sizes stored afterwards describe the new region. Header info is recorded
// only for grids with headers and must not be indexed otherwise.
void Run::push_finished(Frame frame, std::vector<std::pair<Length, std::size_t>> rows,
                        FinishedHeaderInfo info) {
    s_.finished_frames.push_back(std::move(frame));
    s_.finished_region_rows.push_back(std::move(rows));
    regions_next(s_.regions);
    s_.entry_size = s_.regions.size;
    s_.height_after_repeats = s_.regions.size.height;
    s_.may_progress = regions_may_progress(s_.regions);
    if (!grid_.headers.empty()) s_.finished_header_info.push_back(info);
}

// A region without rows still gets a frame and an empty row list, which keeps the region numbers
// aligned.
void Run::push_empty_region() {
    push_finished(frame_new_soft(Dimensions{}), {}, FinishedHeaderInfo{});
}

// Places one rectangle per filled cell at the front of the frame's items, so that it lies beneath
// the contents already there. The recorded rows supply the heights, as the frame no longer knows
// its tracks.
void Run::paint_fills(Frame& frame, const std::vector<std::pair<Length, std::size_t>>& rows,
                      std::vector<GridLineSegment> lines) const {
    std::vector<FrameItem> fills;
    const std::size_t cols = grid_.cols.size();
    Length dx;
    // Both offsets advance in the loop heads, so a `continue` in the body still moves them on.
    for (std::size_t x = 0; x < cols; dx += s_.column_widths[x], ++x) {
        Length dy;
        for (std::size_t i = 0; i < rows.size(); dy += rows[i].first, ++i) {
            const auto [h, y] = rows[i];
            std::optional<Axes<std::size_t>> origin = cellgrid_spanning_parent_of(grid_, x, y);
            if (!origin || origin->x != x) continue;
            // This row continues a cell begun above. For a cell over rows 4 to 7 in a region
            // holding rows 0, 6 and 7, the repeated header row 0 is passed over, row 6 draws the
            // rectangle and row 7 is skipped.
            if (origin->y != y) {
                // One rectangle per region, from the cell's first row there.
                std::size_t first = i;
                for (std::size_t j = 0; j < rows.size(); ++j)
                    if (rows[j].second >= origin->y) {
                        first = j;
                        break;
                    }
                if (first != i) continue;
            }
            const Cell* cell = cellgrid_cell_at(grid_, origin->x, origin->y);
            if (!cell || !cell->fill) continue;
            const std::size_t rowspan = span_in_tracks(grid_, cell->rowspan);
            Length height = h;
            // Only the rows present in this region count, so a cell broken over regions gets a
            // partial height in each.
            if (rowspan != 1) {
                height = Length::zero();
                for (const auto& [rh, ry] : rows)
                    if (ry >= origin->y && ry < origin->y + rowspan) height += rh;
            }
            const Length w = columns_width(s_, x, span_in_tracks(grid_, cell->colspan));
            Shape shape;
            shape.geometry = Dimensions{w, height};
            shape.fill = *cell->fill;
            fills.emplace_back(Point{placed_x(s_, dx, w), dy},
                               FrameEntry(ShapeItem{Rc<Shape>::make(std::move(shape)), s_.span}));
        }
    }
    // The lines lie over the fills and under the cells' contents.
    for (GridLineSegment& line : lines) fills.push_back(std::move(line.item));
    if (fills.empty()) return;
    std::vector<FrameItem>& items = frame.items_mut();
    items.insert(items.begin(), std::make_move_iterator(fills.begin()),
                 std::make_move_iterator(fills.end()));
}

// Runs once, after the remaining rowspans are laid out, because fills inserted earlier would not
// be sure to end up beneath them. It moves the frames out of the state.
Fragment Run::output() {
    Fragment fragment;
    for (std::size_t i = 0; i < s_.finished_frames.size(); ++i) {
        Frame& frame = s_.finished_frames[i];
        paint_fills(frame, s_.finished_region_rows[i], grid_region_lines(s_, i));
        fragment.push_back(std::move(frame));
    }
    return fragment;
}

}  // namespace grid_detail

using namespace grid_detail;

// Prepares the state without laying anything out; column widths start at zero and are set by
// measure_columns.
GridLayoutState grid_layouter_new(Rc<CellGrid> grid, const LayoutRegions& regions,
                                  StyleChain styles, Locator locator, NodeSpan span) {
    GridLayoutState state;
    state.regions = regions;
    state.entry_size = regions.size;
    state.height_after_repeats = regions.size.height;

    // One split numbers the cells row-major, so cells made by one
    // expression in a loop still differ.
    LocatorSplit split(locator);
    state.cell_locators.resize(grid->entries.size());
    for (std::size_t y = 0; y < grid->rows.size(); ++y) {
        for (std::size_t x = 0; x < grid->cols.size(); ++x) {
            const GridEntry* entry = cellgrid_entry_at(*grid, x, y);
            const Cell* cell = entry ? entry->as_cell() : nullptr;
            // Positions merged into another cell hold no cell of their own, so their slot stays
            // empty and takes no number.
            if (!cell) continue;
            Hasher128 hasher;
            hasher.write_u64(cell->body.span().bits);
            // Slots follow the position in `entries`, and grid_cell_locator computes the same
            // index to find them.
            state.cell_locators[static_cast<std::size_t>(entry - grid->entries.data())] =
                locator_derive_next(split, hasher.finish128());
        }
    }

    state.column_widths.assign(grid->cols.size(), Length::zero());
    state.headers_ahead = grid->headers;
    state.may_progress = regions_may_progress(regions);
    state.right_to_left = fields::text_direction(styles) == Direction::RTL;
    state.styles = styles;
    state.span = span;
    // Moved last, since the lines above still read through `grid`.
    state.grid = std::move(grid);
    return state;
}

// Measuring and placing with the same disambiguator get the same locator, as each call starts from
// the stored one. Zero returns it unchanged; other values derive a separate one, so repeated
// instances of a cell stay distinct.
Locator grid_cell_locator(GridLayoutState& state, std::size_t x, std::size_t y,
                          std::size_t disambiguator) {
    const GridEntry* entry = cellgrid_entry_at(*state.grid, x, y);
    const std::optional<Locator>* found =
        entry ? &state.cell_locators[static_cast<std::size_t>(entry - state.grid->entries.data())]
              : nullptr;
    if (!found || !*found) throw_internal_error("grid layout: no locator for a cell");
    if (disambiguator == 0) return **found;
    LocatorSplit split(**found);
    return locator_derive_next(split, Hash128{static_cast<uint64_t>(disambiguator), 0});
}

// Runs only the column step; the widths are left in the caller's state.
DiagResult<void> grid_measure_columns(GridLayoutState& state, PassContext& engine) {
    return Run(state, engine).measure_columns();
}

// The order is fixed: rows need the column widths and the room left after the footer's
// reservation, the last region must be closed before the remaining rowspans are laid out, and
// painting comes at the end. Run works on the local state, so the width it measures can be read
// from there.
DiagResult<Fragment> grid_layouter_run(GridLayoutState state, PassContext& engine) {
    Run run(state, engine);
    QTRY(run.measure_columns());
    // Stops before any row is laid out and returns a single frame of zero height, for callers that
    // want the width alone.
    if (state.regions.width_only) {
        // The width every region's frame gets; the rows set only heights.
        const Length width = length_min(state.entry_size.width, state.width);
        if (!width.is_finite())
            return error_at_span(state.span,
                                 SharedString("cannot create grid with infinite width"));
        return fragment_from_frame(frame_new_soft({width, Length::zero()}));
    }
    QTRY(run.reserve_footer());
    QTRY(run.rows());
    QTRY(run.finish_region(true));
    QTRY(run.layout_remaining_rowspans());
    return run.output();
}

}  // namespace quorel::layout
