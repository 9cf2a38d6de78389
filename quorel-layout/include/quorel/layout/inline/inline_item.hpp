#pragma once
// The items a paragraph is made of once collected and prepared, the
// segments collection hands to preparation, and the map from the bytes of
// the paragraph text to the spans of the children that produced them.
//
// Every item stands for a fixed piece of the paragraph text (its
// replacement text), so that byte offsets always address items.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "quorel/foundations/content.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/abs.hpp"
#include "quorel/layout/fr.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/inline/shaped_run.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/syntax/span.hpp"

namespace quorel::layout {

// Horizontal space; weak spacing collapses into its weak neighbour.
struct SpacingItem {
    AbsoluteLength amount;
    bool weak = false;
};

// An inline box of fractional width, laid out once its line knows its share.
struct FractionalBox {
    Content element;
    Locator locator;
    StyleChain styles;
};

// A share of the line's remaining width, possibly for a box.
struct FractionalSpacingItem {
    Fraction fraction;
    std::optional<FractionalBox> box;
};

struct InlineFrameItem {
    Frame frame;
};

// An introspection tag of the children (which outlive the paragraph).
struct TagItem {
    const Tag* tag = nullptr;
};

// U+2066 or U+2069 around the pieces of an `inline` element.
struct InvisibleItem {
    std::string_view text;
};

inline constexpr std::string_view kLeftToRightIsolate = "\u2066";
inline constexpr std::string_view kPopDirectionalIsolate = "\u2069";

class InlineItem {
  public:
    using Repr = std::variant<ShapedRun, SpacingItem, FractionalSpacingItem, InlineFrameItem,
                              TagItem, InvisibleItem>;

    InlineItem(ShapedRun run) : repr_(std::move(run)) {}                      // NOLINT
    InlineItem(SpacingItem spacing) : repr_(spacing) {}                       // NOLINT
    InlineItem(FractionalSpacingItem spacing) : repr_(std::move(spacing)) {}  // NOLINT
    InlineItem(InlineFrameItem frame) : repr_(std::move(frame)) {}            // NOLINT
    InlineItem(TagItem tag) : repr_(tag) {}                                   // NOLINT
    InlineItem(InvisibleItem invisible) : repr_(invisible) {}                 // NOLINT

    const Repr& repr() const { return repr_; }
    const ShapedRun* text() const { return std::get_if<ShapedRun>(&repr_); }
    ShapedRun* text_mut() { return std::get_if<ShapedRun>(&repr_); }
    const SpacingItem* spacing() const { return std::get_if<SpacingItem>(&repr_); }
    SpacingItem* spacing_mut() { return std::get_if<SpacingItem>(&repr_); }
    const FractionalSpacingItem* fractional() const {
        return std::get_if<FractionalSpacingItem>(&repr_);
    }
    const InlineFrameItem* frame() const { return std::get_if<InlineFrameItem>(&repr_); }
    const TagItem* tag() const { return std::get_if<TagItem>(&repr_); }
    const InvisibleItem* invisible() const { return std::get_if<InvisibleItem>(&repr_); }

    // The piece of the paragraph text the item stands for: the run's own
    // text, a space, U+FFFC, nothing or the isolate mark.
    std::string_view replacement_text() const;
    std::size_t text_length() const { return replacement_text().size(); }
    // A run's width, a spacing's amount, a frame's width; else 0.
    AbsoluteLength natural_width() const;

  private:
    Repr repr_;
};

// The natural widths summed from negative zero; a NaN total is 0.
AbsoluteLength items_natural_width(std::span<const InlineItem* const> items);
AbsoluteLength items_natural_width(std::span<const InlineItem> items);

// Collected, not yet shaped text of one style chain.
struct TextSegment {
    std::size_t length = 0;
    StyleChain styles;
};

// A collected segment: text to shape, or a finished item (never a text run).
using InlineSegment = std::variant<TextSegment, InlineItem>;

// Which child produced each byte of the paragraph text.
class TextSpanTable {
  public:
    struct Entry {
        std::size_t length = 0;
        syntax::NodeSpan span;
        std::size_t start = 0;  // the sum of the lengths before it
    };
    void push(std::size_t length, syntax::NodeSpan span) {
        const std::size_t start =
            entries_.empty() ? 0 : entries_.back().start + entries_.back().length;
        entries_.push_back({length, span, start});
    }
    std::span<const Entry> entries() const { return entries_; }
    // The index of the entry holding the byte, or the number of entries for
    // a byte past the text; found by bisection, so long lines of many pieces
    // stay linear.
    std::size_t entry_index_at(std::size_t offset) const;
    // The span of the byte's child and the offset into its entry (0 when it
    // does not fit 16 bits); the detached span for a byte past the text.
    std::pair<syntax::NodeSpan, uint16_t> text_span_at(std::size_t offset) const;

  private:
    std::vector<Entry> entries_;
};

}  // namespace quorel::layout
