/*
 * Answers questions about inline items by their kind: the text that stands for an item, and the
 * width it takes before any justification. Widths of whole sequences are summed from the single
 * ones, whether the items are held directly or by pointer. The span table maps a byte offset back
 * to its source span by binary search.
 */
#include "quorel/layout/inline/inline_item.hpp"

#include <algorithm>

#include <cmath>

namespace quorel::layout {

std::string_view InlineItem::replacement_text() const {
    struct Text {
        std::string_view operator()(const ShapedRun& run) const { return run.text; }
        std::string_view operator()(const SpacingItem&) const { return " "; }
        std::string_view operator()(const FractionalSpacingItem&) const { return " "; }
        std::string_view operator()(const InlineFrameItem&) const { return "\uFFFC"; }
        std::string_view operator()(const TagItem&) const { return ""; }
        std::string_view operator()(const InvisibleItem& item) const { return item.text; }
    };
    return std::visit(Text{}, repr_);
}

// Fractional spacing counts as zero here, since its width is known only once a line's leftover
// room is shared out. Tags and invisible items take no room either.
AbsoluteLength InlineItem::natural_width() const {
    if (const ShapedRun* run = text()) return run_width(*run);
    if (const SpacingItem* s = spacing()) return s->amount;
    if (const InlineFrameItem* f = frame()) return f->frame.width();
    return AbsoluteLength::zero();
}

namespace {

template <class Items, class Get>
AbsoluteLength sum_widths(const Items& items, Get get) {
    // Adding to -0.0 leaves each value unchanged, even a negative zero, which a start at 0.0 would
    // turn positive.
    double total = -0.0;
    for (const auto& item : items) total += get(item).natural_width().to_raw();
    return AbsoluteLength::raw(std::isnan(total) ? 0.0 : total);
}

}  // namespace

AbsoluteLength items_natural_width(std::span<const InlineItem* const> items) {
    return sum_widths(items, [](const InlineItem* item) -> const InlineItem& { return *item; });
}

AbsoluteLength items_natural_width(std::span<const InlineItem> items) {
    return sum_widths(items, [](const InlineItem& item) -> const InlineItem& { return item; });
}

// Needs entries sorted by start. With entries [0, 5) and [8, 11), offset 6 finds the first, lies
// past its end, and yields the entry count, meaning none.
std::size_t TextSpanTable::entry_index_at(std::size_t offset) const {
    auto after = std::upper_bound(entries_.begin(), entries_.end(), offset,
                                  [](std::size_t at, const Entry& e) { return at < e.start; });
    if (after == entries_.begin()) return entries_.size();
    const Entry& entry = *(after - 1);
    if (offset >= entry.start + entry.length) return entries_.size();
    return std::size_t(after - 1 - entries_.begin());
}

std::pair<syntax::NodeSpan, uint16_t> TextSpanTable::text_span_at(std::size_t offset) const {
    const std::size_t index = entry_index_at(offset);
    if (index == entries_.size()) return {syntax::NodeSpan::detached(), 0};
    const std::size_t inside = offset - entries_[index].start;
    // An offset too large for 16 bits is reported as 0, the start of the span, rather than wrapped
    // around.
    return {entries_[index].span, inside <= UINT16_MAX ? uint16_t(inside) : uint16_t(0)};
}

}  // namespace quorel::layout
