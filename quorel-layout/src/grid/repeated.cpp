// Headers and footers: the footer's room in every region, header groups
// met in the grid, orphan prevention, and the repeated headers and footer
// of each new region.
#include <algorithm>
#include <utility>
#include <vector>

#include "run.hpp"

namespace quorel::layout::grid_detail {

namespace {

// Works on one shared region state: the footer's height is taken off the free height up front and
// handed back just before the footer's own rows are laid out, while header heights add up in
// header_height and repeated_header_heights as headers are placed. Groups are simulated first to
// learn their height, and regions are left behind until they fit or moving on no longer helps.
// header_group takes headers off headers_ahead and lists them as awaiting a row;
// prepare_new_region lays out the active and awaiting ones again. Each real layout first raises
// unbreakable_rows_remaining by its row count.
RowMode measuring(bool is_repeated) {
    return RowMode{Length::zero(), true, is_repeated};
}

std::size_t header_rows(const Repeatable<Header>& header) {
    return header.inner.range.end - header.inner.range.start;
}

}  // namespace

// Sets footer_height but leaves taking it off the free height to the caller. The fit is tested
// against a height that still includes the footer's room, so a caller that has already reserved it
// must give it back first.
DiagResult<void> Run::measure_footer(std::size_t disambiguator) {
    const Footer& footer = grid_.footer->inner;
    const std::size_t rows = grid_.rows.size() - footer.start;
    UnbreakableGroup group =
        QTRY(simulate_group(footer.start, rows, s_.regions.full, disambiguator));
    // Inside an unbreakable group no region is left behind, so there a footer that is too tall is
    // accepted as it is.
    if (s_.unbreakable_rows_remaining == 0 && !length_fits(s_.regions.size.height, group.height) &&
        regions_may_progress(s_.regions)) {
        while (s_.unbreakable_rows_remaining == 0 &&
               !length_fits(s_.regions.size.height, group.height) &&
               regions_may_progress(s_.regions))
            push_empty_region();
        // The first simulation used the full height of a region now left behind, and the new
        // region's may differ.
        group = QTRY(simulate_group(footer.start, rows, s_.regions.full, disambiguator));
    }
    s_.footer_height = group.height;
    return {};
}

// With 100 free and a footer of 20, the free height and height_after_repeats both become 80.
DiagResult<void> Run::reserve_footer() {
    if (!footer_repeats(grid_)) return {};
    QTRY(measure_footer(0));
    s_.regions.size.height -= s_.footer_height;
    s_.height_after_repeats = s_.regions.size.height;
    return {};
}

// Needs at least one header in headers_ahead. Returns the row after the group, from which the
// caller can go on.
DiagResult<std::size_t> Run::header_group(std::size_t) {
    // A run of headers that follow each other without a gap; a short-lived
    // header stands alone.
    std::size_t count = 1;
    while (count < s_.headers_ahead.size()) {
        const Repeatable<Header>& last = s_.headers_ahead[count - 1];
        const Repeatable<Header>& next = s_.headers_ahead[count];
        if (last.inner.short_lived || next.inner.short_lived ||
            next.inner.range.start != last.inner.range.end)
            break;
        ++count;
    }
    const std::span<const Repeatable<Header>> group = s_.headers_ahead.first(count);
    s_.headers_ahead = s_.headers_ahead.subspan(count);

    // The group replaces the repeating headers of its level and deeper.
    const uint32_t level = group.front().inner.level;
    auto& active = s_.active_repeating_headers;
    // The binary search relies on the active headers being sorted by rising level. With levels 1,
    // 2, 3 active and a new group of level 2, only the first stays.
    const auto cut = std::partition_point(active.begin(), active.end(), [&](const auto* header) {
        return header->inner.level < level;
    });
    const std::size_t keep = static_cast<std::size_t>(cut - active.begin());
    active.erase(cut, active.end());
    // The heights run parallel to the active headers, so the same tail goes, and header_height
    // must shrink with it to remain their sum.
    if (s_.repeated_header_heights.size() > keep) {
        for (std::size_t i = keep; i < s_.repeated_header_heights.size(); ++i)
            s_.header_height -= s_.repeated_header_heights[i];
        s_.repeated_header_heights.resize(keep);
    }

    if (!group.back().inner.short_lived) {
        const bool armed = QTRY(layout_new_headers(group, false));
        // Set only after the layout: prepare_new_region lays out whatever is awaiting, so a region
        // prepared before this point does not place the group ahead of its turn.
        s_.headers_awaiting_row = group;
        if (!armed) close_orphan_prevention(s_);
    } else {
        close_orphan_prevention(s_);
        QTRY(layout_new_headers(group, true));
    }
    return group.back().inner.range.end;
}

// Returns whether this call opened the orphan check. It stays false when a check was already open,
// when moving on would not help, or for short-lived headers.
DiagResult<bool> Run::layout_new_headers(std::span<const Repeatable<Header>> group,
                                         bool short_lived) {
    Length total;
    std::size_t rows = 0;
    for (const Repeatable<Header>& header : group) {
        UnbreakableGroup simulated =
            QTRY(simulate_group(header.inner.range.start, header_rows(header), s_.regions.full, 0));
        total += simulated.height;
        rows += header_rows(header);
    }
    while (s_.unbreakable_rows_remaining == 0 && !length_fits(s_.regions.size.height, total) &&
           moving_on_helps(s_))
        QTRY(finish_region(false));

    bool armed = false;
    if (!short_lived && !s_.orphan_check_start && moving_on_helps(s_)) {
        // Marks the index of the group's first row among the placed rows, taken after any region
        // change above, since that index counts within the current region.
        s_.orphan_check_start = s_.placed_rows.size();
        armed = true;
    }
    // Equal heights mean that nothing but repeated rows has been placed in this region so far.
    bool at_top = s_.regions.size.height == s_.height_after_repeats;
    s_.unbreakable_rows_remaining += rows;
    for (const Repeatable<Header>& header : group) {
        const Length height = QTRY(layout_rows_in_mode(
            header.inner.range.start, header.inner.range.end, measuring(false), 0));
        if (!short_lived && header.repeated) {
            s_.header_height += height;
            s_.repeated_header_heights.push_back(height);
            // Only an unbroken run of repeated headers at the top lowers this. From 100 free,
            // headers of 10 (repeated), 15 (not repeated) and 5 (repeated) leave it at 90, while
            // header_height grows by 15.
            if (at_top) s_.height_after_repeats = s_.regions.size.height;
        }
        at_top = at_top && header.repeated;
    }
    return armed;
}

// The reserved room is given back first, because the footer's rows use up free height like other
// rows; without that the footer would be counted twice.
DiagResult<void> Run::footer_at_its_place() {
    const std::size_t start = grid_.footer->inner.start;
    s_.regions.size.height += s_.footer_height;
    s_.unbreakable_rows_remaining += grid_.rows.size() - start;
    QTRY(layout_rows_in_mode(start, grid_.rows.size(), RowMode{std::nullopt, true, false},
                             s_.finished_frames.size()));
    close_orphan_prevention(s_);
    return {};
}

DiagResult<bool> Run::repeated_footer_in_region() {
    if (!footer_repeats(grid_)) return false;
    // An empty region that is left behind gets no footer.
    if (s_.placed_rows.empty() && s_.may_progress) return false;
    const std::size_t start = grid_.footer->inner.start;
    // A placed row at or past the footer's start means that the footer already stands in this
    // region.
    for (const RegionRow& row : s_.placed_rows)
        if (std::visit([](const auto& r) { return r.y; }, row) >= start) return false;
    s_.regions.size.height += s_.footer_height;
    s_.unbreakable_rows_remaining += grid_.rows.size() - start;
    QTRY(layout_rows_in_mode(start, grid_.rows.size(), RowMode{std::nullopt, true, true},
                             s_.finished_frames.size()));
    return true;
}

// Adds up heights without placing anything, for the active headers and those still awaiting a row,
// the same two lists prepare_new_region lays out.
DiagResult<Length> Run::simulated_headers_height(std::size_t disambiguator) {
    Length total;
    for (const Repeatable<Header>* header : s_.active_repeating_headers) {
        UnbreakableGroup group = QTRY(simulate_group(
            header->inner.range.start, header_rows(*header), s_.regions.full, disambiguator));
        total += group.height;
    }
    for (const Repeatable<Header>& header : s_.headers_awaiting_row) {
        UnbreakableGroup group = QTRY(simulate_group(header.inner.range.start, header_rows(header),
                                                     s_.regions.full, disambiguator));
        total += group.height;
    }
    return total;
}

DiagResult<void> Run::prepare_new_region() {
    s_.repeated_header_heights.clear();
    s_.repeated_header_row_count = 0;
    s_.repeated_headers_end_row = 0;
    s_.header_height = Length::zero();

    const bool footer = footer_repeats(grid_);
    if (footer) {
        // The footer comes before the headers, so that they are fitted into what it leaves. This
        // also serves the early return below, where height_after_repeats is already right.
        QTRY(measure_footer(s_.finished_frames.size()));
        s_.regions.size.height -= s_.footer_height;
        s_.height_after_repeats = s_.regions.size.height;
    }
    if (s_.active_repeating_headers.empty() && s_.headers_awaiting_row.empty()) return {};

    const Length total = QTRY(simulated_headers_height(s_.finished_frames.size()));
    if (s_.unbreakable_rows_remaining == 0 && !length_fits(s_.regions.size.height, total) &&
        moving_on_helps(s_)) {
        // Regions too small for the headers (and footer) stay empty.
        do {
            push_empty_region();
            // Each region passed over loses the footer's room too, or the headers would be tested
            // against height they cannot use.
            s_.regions.size.height -= s_.footer_height;
            s_.height_after_repeats = s_.regions.size.height;
        } while (s_.unbreakable_rows_remaining == 0 &&
                 !length_fits(s_.regions.size.height, total) && moving_on_helps(s_));
        if (footer) {
            // The reservation is undone around the new measurement, since measure_footer compares
            // the footer with the unreserved height.
            s_.regions.size.height += s_.footer_height;
            QTRY(measure_footer(s_.finished_frames.size()));
            s_.regions.size.height -= s_.footer_height;
        }
    }

    std::size_t rows = 0;
    for (const Repeatable<Header>* header : s_.active_repeating_headers)
        rows += header_rows(*header);
    for (const Repeatable<Header>& header : s_.headers_awaiting_row) rows += header_rows(header);
    s_.unbreakable_rows_remaining += rows;
    s_.repeated_headers_end_row = s_.active_repeating_headers.empty()
                                      ? 0
                                      : s_.active_repeating_headers.back()->inner.range.end;

    const bool armed = moving_on_helps(s_);
    if (armed) s_.orphan_check_start = s_.placed_rows.size();

    const std::size_t disambiguator = s_.finished_frames.size();
    for (const Repeatable<Header>* header : s_.active_repeating_headers) {
        const Length height = QTRY(layout_rows_in_mode(
            header->inner.range.start, header->inner.range.end, measuring(true), disambiguator));
        s_.header_height += height;
        s_.repeated_header_heights.push_back(height);
    }
    // Taken between the two loops, so that it covers the active headers only and not those still
    // awaiting a row.
    s_.repeated_header_row_count = s_.placed_rows.size();
    s_.height_after_repeats = s_.regions.size.height;

    bool any_once = false;
    for (const Repeatable<Header>& header : s_.headers_awaiting_row) {
        if (!header.repeated) {
            // Noted before the header's own rows, which take no room in later regions: with 90
            // free and such a header of 20, it stays 90 although 70 remain.
            s_.height_after_repeats = s_.regions.size.height;
            any_once = true;
        }
        const Length height = QTRY(layout_rows_in_mode(
            header.inner.range.start, header.inner.range.end, measuring(false), disambiguator));
        if (header.repeated) {
            s_.header_height += height;
            s_.repeated_header_heights.push_back(height);
        }
    }
    if (!any_once) s_.height_after_repeats = s_.regions.size.height;
    if (!armed) close_orphan_prevention(s_);
    return {};
}

}  // namespace quorel::layout::grid_detail
