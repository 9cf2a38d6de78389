/*
 * Builds test input for two paths: a run goes straight to `build_text_frame`, or is wrapped as an
 * inline item in a line and goes through `commit_line`. Runs come either from the real shaper or
 * from hand-set glyph metrics, so a test can choose advances and elasticity exactly. The fixture
 * owns the styles and strings behind the runs for the length of a test. The free helpers then read
 * the text and advances back out of the resulting frame.
 */
#pragma once
// The fixture of the text frame and line commit tests: shaped and made-up
// runs in DejaVu Sans, lines of inline items, and committing them.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "layout_test_support.hpp"
#include "quorel/layout/inline/line.hpp"
#include "quorel/layout/inline/prepare.hpp"
#include "quorel/layout/inline/shaping.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/text/text_run.hpp"
#include "shaping_support.hpp"

namespace quorel::layout::test {

// Looks only at the frame's direct items and does not descend into nested frames. The pointers
// come from the frame's items, so keep the frame in a variable while using them.
inline std::vector<const TextRun*> text_items(const Frame& frame) {
    std::vector<const TextRun*> out;
    for (const FrameItem& item : frame.items())
        if (const TextRun* run = item.second.text()) out.push_back(run);
    return out;
}

inline double em_sum(const TextRun& run) {
    double sum = 0;
    for (const PlacedGlyph& g : run.glyphs) sum += g.x_advance;
    return sum;
}

// One glyph of a made-up run, in em of 10pt.
struct Glyph {
    char ch = 'x';
    double advance = 1;
    double stretch = 0;
    double shrink = 0;
    bool justifiable = false;
};

class TextFrames : public testing::Test {
  protected:
    // Declared before `engine`, which stores its address, and so destroyed after it.
    FontHost host;
    PassContext engine{.host = &host};
    ParagraphSettings settings;

    StyleChain keep(Styles styles) {
        styles_.push_back(std::move(styles));
        // `push_back` on a deque leaves references to earlier elements valid, so a further call
        // does not disturb styles already handed out; a vector could move them.
        return chain_of(styles_.back());
    }
    StyleChain plain() { return keep(font_styles({family(kDejaVu)})); }

    ShapedRun shape(std::string_view text, StyleChain chain, std::size_t base = 0) {
        return shape_run(engine, base, text, chain, Direction::LTR, text_lang_in(chain),
                         text_region_in(chain));
    }

    // A run of one made-up glyph per character of `text` in DejaVu Sans.
    ShapedRun made_up(const std::string& text, const std::vector<Glyph>& glyphs,
                      Direction dir = Direction::LTR) {
        texts_.push_back(text);
        std::vector<RunGlyph> list;
        GlyphFonts fonts;
        const Font& font = fonts.hold(dejavu(host));
        // Counts glyphs, not characters: `text` needs at least one byte per glyph.
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            RunGlyph g(font);
            g.ch = char32_t(glyphs[i].ch);
            g.advance = glyphs[i].advance;
            g.size = pt(10);
            g.elasticity.stretch_right = glyphs[i].stretch;
            g.elasticity.shrink_right = glyphs[i].shrink;
            g.justifiable = glyphs[i].justifiable;
            // One byte per glyph: for "ab" the ranges are {0, 1} and {1, 2}, so `text` should be
            // ASCII.
            g.text_range = {i, i + 1};
            list.push_back(g);
        }
        ShapedRun run;
        run.glyphs = GlyphView::owned(std::move(list), std::move(fonts));
        run.text = texts_.back();
        run.styles = plain();
        run.direction = dir;
        return run;
    }

    static ParagraphLine line_of(std::vector<InlineItem> items, bool justify = false) {
        ParagraphLine line;
        uint64_t logical = 1;
        for (InlineItem& item : items)
            line.items.push_back(LineItemEntry::owned(logical++, std::move(item)));
        // The line's width is the sum of its items' natural widths, before any justification; an
        // empty list gives 0.
        double width = 0;
        for (const LineItemEntry& e : line.items) width += e.item().natural_width().to_raw();
        line.width = AbsoluteLength::raw(width);
        line.justify = justify;
        return line;
    }

    Frame commit(const ParagraphLine& line, double width) {
        PreparedParagraph paragraph;
        // Points at the fixture's settings, so a test changes `settings` before calling this.
        paragraph.settings = &settings;
        LocatorSplit split(Locator{});
        DiagResult<Frame> frame = commit_line(engine, paragraph, line, pt(width), pt(100), split);
        // The exception makes the running test fail, and keeps the dereference below from touching
        // an error result.
        if (!frame) throw std::runtime_error("commit failed");
        return *frame;
    }

    Frame text_frame(const ShapedRun& run, double ratio = 0, double extra = 0,
                     const TextSpanTable& spans = {}) {
        return build_text_frame(run, engine, spans, ratio, pt(extra));
    }

  private:
    std::deque<Styles> styles_;
    std::deque<std::string> texts_;
};

}  // namespace quorel::layout::test
