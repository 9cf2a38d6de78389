#pragma once
// Preparation: the paragraph text's bidirectional levels, its segments
// shaped into items, the index from bytes to items, and the spacing between
// Chinese or Japanese characters and Latin-like ones.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quorel/foundations/pass_context.hpp"
#include "quorel/layout/inline/inline_item.hpp"
#include "quorel/layout/inline/paragraph_settings.hpp"

struct UBiDi;

namespace quorel::layout {

// The bidirectional analysis of a paragraph text: one embedding level per
// byte, and the analysis itself over the text's UTF-16 form with the maps
// between the two forms' offsets, for visual runs of lines.
class BidiAnalysis {
  public:
    // The analysis at base level 0 (left to right) or 1; none only when ICU
    // fails, which counts as all at the base level.
    static std::optional<BidiAnalysis> analyse(std::string_view text, uint8_t base_level);

    std::span<const uint8_t> levels() const { return levels_; }
    UBiDi* ubidi() const { return bidi_.get(); }
    // UTF-8 offset of a UTF-16 offset, and back (both ends included).
    std::size_t utf8_offset(std::size_t utf16) const { return to_utf8_[utf16]; }
    std::size_t utf16_offset(std::size_t utf8) const { return to_utf16_[utf8]; }

  private:
    struct Closer {
        void operator()(UBiDi* bidi) const;
    };
    std::vector<uint8_t> levels_;
    std::vector<char16_t> utf16_;  // the analysis reads it in place
    std::vector<std::size_t> to_utf8_, to_utf16_;
    std::unique_ptr<UBiDi, Closer> bidi_;
};

// Whether the text can only be left to right at base level 0: no right-to-left
// or Arabic-number character and no explicit embedding, override or isolate.
bool plainly_left_to_right(std::string_view text);

struct PreparedItem {
    TextRange range;
    InlineItem item;
};

struct PreparedParagraph {
    const ParagraphSettings* settings = nullptr;
    std::string_view text;
    // Present only when some byte's direction differs from the base.
    std::optional<BidiAnalysis> bidi;
    std::vector<PreparedItem> items;
    // The position in `items` of the item holding each byte.
    std::vector<uint32_t> index;
    TextSpanTable spans;

    const PreparedItem& item_at(std::size_t offset) const { return items[index[offset]]; }
};

PreparedParagraph prepare(PassContext& engine, const ParagraphSettings& settings,
                          std::string_view text, std::vector<InlineSegment> segments,
                          TextSpanTable spans);

// A quarter em more between a Han, Hiragana or Katakana glyph and an
// adjacent Latin, Greek or Cyrillic letter, digit or one of "#$%&" (of the
// same script shift), on the side of the CJK glyph; half of it may shrink.
void cjk_latin_spacing_pass(std::span<PreparedItem> items);

}  // namespace quorel::layout
