/*
 * Turns a text and its styles into a prepared paragraph, lists where it may break and builds
 * single lines of it, so that tests can compare plain offsets and strings. A test sets `settings`
 * first, gets a chain from `styled`, prepares through `one` or `prepared`, and hands the result to
 * `opportunities`, `line` or `texts`. Preparing and line building share one `engine`, which points
 * at the fixture's `host`. Styles and texts are stored in the fixture, so whatever refers to them
 * must not outlive it.
 */
#pragma once
// The fixture of the line breaking tests: paragraphs prepared with real
// faces, their break opportunities and the texts of the lines built of them.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "layout_test_support.hpp"
#include "quorel/layout/inline/line.hpp"
#include "quorel/layout/inline/linebreak.hpp"
#include "quorel/layout/inline/prepare.hpp"
#include "shaping_support.hpp"

namespace quorel::layout::test {

using Kind = BreakKind::Kind;

// Fills the code with spaces first, so that "en" has a blank third byte and a length of 2. The
// copy loop relies on `code` having no more than the three bytes filled here.
inline Lang lang_of(std::string_view code) {
    Lang lang;
    lang.code = {' ', ' ', ' '};
    lang.length = uint8_t(code.size());
    for (std::size_t i = 0; i < code.size(); ++i) lang.code[i] = uint8_t(code[i]);
    return lang;
}

struct Opportunity {
    std::size_t offset;
    BreakKind kind;
    friend bool operator==(const Opportunity&, const Opportunity&) = default;
};

inline void PrintTo(const Opportunity& o, std::ostream* os) {
    *os << "(" << o.offset << ", " << int(o.kind.kind) << " " << int(o.kind.chars_before) << "/"
        << int(o.kind.chars_after) << ")";
}

constexpr BreakKind O = BreakKind::ordinary();
constexpr BreakKind M = BreakKind::mandatory();

class Breaking : public testing::Test {
  protected:
    FontHost host;
    PassContext engine{.host = &host};
    ParagraphSettings settings;

    // Text styles at 10pt in DejaVu Sans, then the CJK face.
    StyleChain styled(std::string_view lang = "en", std::optional<bool> hyphenate = std::nullopt,
                      std::optional<Region> region = std::nullopt) {
        Styles s = font_styles({family(kDejaVu), family(kCjk)});
        push_style_text_lang(s, lang_of(lang));
        // An absent region or hyphenate pushes nothing, which is not the same as pushing false:
        // the property stays unset.
        if (region) push_style_text_region(s, region);
        if (hyphenate) push_style_text_hyphenate(s, Smart<bool>::of(*hyphenate));
        styles_.push_back(std::move(s));
        return chain_of(styles_.back());
    }

    // Segments over `text`: a text segment names its length and chain.
    PreparedParagraph prepared(std::string text, std::vector<InlineSegment> segments) {
        // A deque does not move its elements on push_back, so preparing another paragraph leaves
        // the earlier texts where they are.
        texts_.push_back(std::move(text));
        return prepare(engine, settings, texts_.back(), std::move(segments), TextSpanTable{});
    }
    PreparedParagraph one(const std::string& text, StyleChain chain) {
        std::vector<InlineSegment> segments;
        // Empty text gets no segment at all instead of one of length 0.
        if (!text.empty()) segments.push_back(TextSegment{text.size(), chain});
        return prepared(text, std::move(segments));
    }
    PreparedParagraph one(const std::string& text) { return one(text, styled()); }

    static std::vector<Opportunity> opportunities(const PreparedParagraph& p) {
        std::vector<Opportunity> out;
        for_each_break_opportunity(p, [&](std::size_t at, BreakKind k) { out.push_back({at, k}); });
        return out;
    }
    static std::vector<std::size_t> offsets(const PreparedParagraph& p) {
        std::vector<std::size_t> out;
        for (const Opportunity& o : opportunities(p)) out.push_back(o.offset);
        return out;
    }

    // The texts of a line's runs, in line order.
    static std::string text_of(const ParagraphLine& line) {
        std::string out;
        for (const LineItemEntry& e : line.items) {
            if (const ShapedRun* run = e.item().text())
                out += run->text;
            else
                out += e.item().replacement_text();
        }
        return out;
    }
    static std::vector<std::string> texts(const std::vector<ParagraphLine>& lines) {
        std::vector<std::string> out;
        for (const ParagraphLine& l : lines) out.push_back(text_of(l));
        return out;
    }

    ParagraphLine line(const PreparedParagraph& p, std::size_t start, std::size_t end,
                       BreakKind kind = O, const ParagraphLine* previous = nullptr) {
        return build_line(engine, p, start, end, kind, previous);
    }

    // The mandatory break kind takes only a line end off, so spaces at the end of `text` count
    // towards the width.
    AbsoluteLength width_of(const std::string& text) {
        PreparedParagraph p = one(text);
        return line(p, 0, p.text.size(), M).width;
    }

  private:
    std::deque<Styles> styles_;
    std::deque<std::string> texts_;
};

}  // namespace quorel::layout::test
