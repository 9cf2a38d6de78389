#pragma once
// Measuring the candidate lines of the optimized breaker without building
// them. A candidate's width, stretchability, shrinkability, justifiable
// glyphs, dash and justification are what `build_line` and the line measures
// would give, to the bit: the same sums are taken in the same order, from
// running totals over the glyphs of each prepared run and, for a run cut at
// the line start, from a running total kept per line start that only ever
// walks forward. Where a candidate needs more than that (a run reshaped at a
// cut, a repeated hyphen, CJK punctuation at an end, bidi reordering,
// tracking), the meter declines and the caller builds the line. A run cut
// where it is not safe is measured from the splice of its glyphs with the
// pieces shaped anew next to the cut, when there is one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "quorel/foundations/pass_context.hpp"
#include "quorel/layout/inline/line.hpp"
#include "quorel/layout/inline/prepare.hpp"
#include "scratch.hpp"

namespace quorel::layout {

struct LineMeasure {
    AbsoluteLength width, stretch, shrink;
    std::size_t justifiables = 0;
    bool justify = false;
    std::optional<LineDash> dash;
    // Some item has a negative width (a negative spacing or frame).
    bool negative_width = false;
};

// The measures of a built line.
LineMeasure measure_line(const ParagraphLine& line);

class LineMeter {
  public:
    LineMeter(PassContext& engine, const PreparedParagraph& paragraph, ReshapeCache& reshapes);

    // The running totals of the glyphs of one run from a line start on.
    struct Cursor {
        std::size_t item = SIZE_MAX;  // none yet
        std::size_t from = 0, at = 0;
        double width = -0.0, stretch = -0.0, shrink = -0.0;
        std::size_t justifiables = 0;
        // The safe cut of the line start within item `start_item`, at byte
        // `start_offset`, once asked.
        std::size_t start_item = SIZE_MAX, start_offset = 0;
        std::optional<std::size_t> start_cut;
    };

    // The line of [start, end) ended by `kind`; `hard_base` is the last
    // untagged run of the line before when that line ends in a hyphen-minus.
    // None when the line must be built to be measured.
    std::optional<LineMeasure> measure(Cursor& cursor, std::size_t start, std::size_t end,
                                       BreakKind kind, const ShapedRun* hard_base);

  private:
    struct Sums {
        double width = -0.0, stretch = -0.0, shrink = -0.0;
        std::size_t justifiables = 0;
    };
    // An entry of a candidate line: a prepared item, whole or a window of
    // its glyphs, or the soft hyphen after one.
    // A run cut where it is not safe has the glyphs [from, to) of its
    // splice (index `splice`).
    struct Entry {
        enum class Kind : uint8_t { Other, Text, Hyphen, Spliced } kind;
        std::size_t item;
        std::size_t from = 0, to = 0;  // kept glyphs, for text
        std::size_t splice = 0;
    };
    // The glyphs of a splice, in order.
    struct SpliceGlyphs {
        const RunSplice* splice;
        std::span<const RunGlyph> own;
        std::size_t size() const { return splice->head.size() + own.size() + splice->tail.size(); }
        const RunGlyph& operator[](std::size_t i) const {
            if (i < splice->head.size()) return splice->head[i];
            i -= splice->head.size();
            if (i < own.size()) return own[i];
            return splice->tail[i - own.size()];
        }
    };
    SpliceGlyphs splice_glyphs(const Entry& entry) const;

    void add_glyph(Sums& sums, const RunGlyph& g) const;
    Sums glyph_sums(Cursor& cursor, const Entry& entry);
    const std::optional<ShapedRun>& soft_hyphen(std::size_t item);
    const RunGlyph* first_kept(const Entry& entry);
    const RunGlyph* last_kept(const Entry& entry);

    // The safe cut of the last line end asked for: the candidates of one end
    // are measured one after another.
    std::size_t end_item_ = SIZE_MAX, end_offset_ = 0;
    std::optional<std::size_t> end_cut_;

    PassContext& engine_;
    const PreparedParagraph& paragraph_;
    ReshapeCache& reshapes_;
    std::vector<RunSplice> splices_;
    bool enabled_ = true;
    // Per prepared item: where its running totals begin in `totals_`.
    ScratchVector<std::size_t> first_total_;
    ScratchVector<Sums> totals_;
    // Per prepared item: how many of its running totals are filled in.
    ScratchVector<std::size_t> totaled_;
    // Per prepared item: its soft hyphen run, made on first use.
    std::vector<std::optional<std::optional<ShapedRun>>> hyphens_;
    std::vector<Entry> entries_;
};

}  // namespace quorel::layout
