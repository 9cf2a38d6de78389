#include "quorel/layout/inline/inline_item.hpp"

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

AbsoluteLength InlineItem::natural_width() const {
    if (const ShapedRun* run = text()) return run_width(*run);
    if (const SpacingItem* s = spacing()) return s->amount;
    if (const InlineFrameItem* f = frame()) return f->frame.width();
    return AbsoluteLength::zero();
}

namespace {

template <class Items, class Get>
AbsoluteLength sum_widths(const Items& items, Get get) {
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

std::pair<syntax::NodeSpan, uint16_t> TextSpanTable::text_span_at(std::size_t offset) const {
    std::size_t start = 0;
    for (const Entry& entry : entries_) {
        if (start <= offset && offset < start + entry.length) {
            std::size_t inside = offset - start;
            return {entry.span, inside <= UINT16_MAX ? uint16_t(inside) : uint16_t(0)};
        }
        start += entry.length;
    }
    return {syntax::NodeSpan::detached(), 0};
}

}  // namespace quorel::layout
