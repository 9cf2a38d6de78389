#pragma once
// One line of a paragraph: the items of a byte range in visual order, cut
// and trimmed at its ends, with the hyphens its break calls for, and its
// natural width. Lines borrow the items of the prepared paragraph and own
// only what they changed.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <span>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/layout/abs.hpp"
#include "quorel/layout/fr.hpp"
#include "quorel/layout/inline/inline_item.hpp"
#include "quorel/layout/inline/prepare.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/query/locator.hpp"

namespace quorel::layout {

// The kind of a place where a line may end. A hyphenation point carries the
// characters of its word before and after it (each saturated at 255).
struct BreakKind {
    enum class Kind : uint8_t { Ordinary, Mandatory, Hyphenation };
    Kind kind = Kind::Ordinary;
    uint8_t chars_before = 0;
    uint8_t chars_after = 0;

    static constexpr BreakKind ordinary() { return {}; }
    static constexpr BreakKind mandatory() { return {Kind::Mandatory, 0, 0}; }
    static constexpr BreakKind hyphenation(uint8_t before, uint8_t after) {
        return {Kind::Hyphenation, before, after};
    }
    bool is_mandatory() const { return kind == Kind::Mandatory; }
    bool is_hyphenation() const { return kind == Kind::Hyphenation; }
    friend bool operator==(const BreakKind&, const BreakKind&) = default;
};

// What of a line's range is laid out (up to `layout_end`) and shaped (up to
// `shaping_end`).
struct LineTrim {
    std::size_t layout_end = 0;
    std::size_t shaping_end = 0;
};

// How a line's text ends: a soft hyphen or hyphenation point, a hyphen-minus,
// an en or em dash.
enum class LineDash : uint8_t { Soft, Hard, Other };

inline constexpr uint64_t kLeadingHyphenIndex = 0;
inline constexpr uint64_t kTrailingHyphenIndex = std::numeric_limits<uint64_t>::max();

// An item of a line with its logical index (prepared item k has k + 1):
// borrowed from the prepared paragraph, or owned by the line.
class LineItemEntry {
  public:
    static LineItemEntry borrowed(uint64_t logical, const InlineItem& item) {
        return LineItemEntry(logical, &item, nullptr);
    }
    static LineItemEntry owned(uint64_t logical, InlineItem item) {
        auto box = std::make_unique<InlineItem>(std::move(item));
        const InlineItem* p = box.get();
        return LineItemEntry(logical, p, std::move(box));
    }

    uint64_t logical_index() const { return logical_; }
    const InlineItem& item() const { return *item_; }
    bool is_owned() const { return owned_ != nullptr; }
    // The item for writing; a borrowed one is copied first.
    InlineItem& item_mut();
    // The text run for writing (copied first when borrowed); none for other
    // kinds of items.
    ShapedRun* text_mut();

  private:
    LineItemEntry(uint64_t logical, const InlineItem* item, std::unique_ptr<InlineItem> owned)
        : logical_(logical), item_(item), owned_(std::move(owned)) {}
    uint64_t logical_;
    const InlineItem* item_;
    std::unique_ptr<InlineItem> owned_;
};

struct ParagraphLine {
    std::vector<LineItemEntry> items;  // left to right
    AbsoluteLength width;
    bool justify = false;
    std::optional<LineDash> dash;
};

// The line of the bytes [start, end) of the paragraph text, ended by an
// opportunity of `kind`, after `previous` (none for the first line). Runs
// cut where it is not safe are shaped anew, through `reshapes` when given.
ParagraphLine build_line(PassContext& engine, const PreparedParagraph& paragraph, std::size_t start,
                         std::size_t end, BreakKind kind, const ParagraphLine* previous,
                         ReshapeCache* reshapes = nullptr);

// What line building decides from the text and glyphs at a line's ends,
// for measuring a line without building it:
// - how the untrimmed text of a line ended by `kind` ends;
std::optional<LineDash> line_dash(std::string_view text, BreakKind kind);
// - whether a line of `text` repeats the hyphen that ended the line before
//   it, over `base`;
bool repeats_hyphen(const ShapedRun& base, std::string_view text);
// - whether the CJK punctuation rules change the first kept glyph of the
//   line or the last one (of `last_run`), given its trimmed text;
bool cjk_edges_adjust(std::string_view trimmed, const RunGlyph* first, const ShapedRun* last_run,
                      const RunGlyph* last, bool cjk_latin);
// - whether the last glyph of a line loses its elasticity;
bool tracking_is_set(const JustificationLimits& limits);
// - whether no justification space is counted after a line's last glyph.
bool ends_without_justification(const RunGlyph& last);

// The kept justifiable glyphs, less a final CJK glyph after which no space
// is added.
std::size_t line_justifiables(const ParagraphLine& line);
AbsoluteLength line_stretchability(const ParagraphLine& line);
AbsoluteLength line_shrinkability(const ParagraphLine& line);
// The three above, from one walk over the glyphs.
struct LineElasticity {
    AbsoluteLength stretch, shrink;
    std::size_t justifiables = 0;
};
LineElasticity line_elasticity(const ParagraphLine& line);
Fraction line_fractions(const ParagraphLine& line);

// The frame of one line at `width` (finite); `full_height` is the region's
// height, for boxes of fractional width. Line-number markers take their
// locations from `split`, the paragraph's locator.
DiagResult<Frame> commit_line(PassContext& engine, const PreparedParagraph& paragraph,
                              const ParagraphLine& line, AbsoluteLength width,
                              AbsoluteLength full_height, LocatorSplit& split);

// The part of a glyph's advance that may hang into the margin at a line's
// end: commas and full stops most, dashes least.
double overhang_factor(char32_t c);

// A paragraph's width in the region: the region's when it expands or a line
// has fractional spacing, else the widest line's (`widest`, NaN counting 0)
// with the hanging indent, at most the region's; 0 without lines.
AbsoluteLength paragraph_width(Dimensions region, bool expand, bool fractional, bool any_lines,
                               double widest, AbsoluteLength hanging);

// The last step of paragraph layout: fixes the paragraph's width and commits
// every chosen line into a frame, in order.
DiagResult<Fragment> finalize(PassContext& engine, const PreparedParagraph& paragraph,
                              std::span<const ParagraphLine> lines, Dimensions region, bool expand,
                              Locator locator);

}  // namespace quorel::layout
