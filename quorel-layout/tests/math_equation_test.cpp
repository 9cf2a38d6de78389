// Equations compiled to the end on a host with a math face and a text face:
// the glyphs shaping picks, numbers as one run, spacing, paint, and the
// shaping error of a grapheme that needs two glyphs.
#include <gtest/gtest.h>

#include <hb.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "math_support.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/text/text_run.hpp"

namespace quorel::layout::test {
namespace {

// The stand-in host's files with NewCMMath-Book, DejaVu Sans, DejaVu Math
// TeX Gyre and DejaVu Sans Mono (the one face without a MATH table: this
// DejaVu Sans has one).
// The math face, DejaVu Sans and its math face, and a mono face without a
// math table.
FacesHost math_host(std::string source) {
    static const Font mono = load_test_font("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    return FacesHost(std::move(source), {new_cm_math(), dejavu_sans(), dejavu_math(), mono});
}

struct PlacedRun {
    double x = 0, y = 0;
    const TextRun* run = nullptr;
};

void collect(const Frame& frame, double x, double y, std::vector<PlacedRun>& out) {
    for (const FrameItem& item : frame.items()) {
        const double ix = x + item.first.x.to_pt(), iy = y + item.first.y.to_pt();
        if (const TextRun* run = item.second.text()) out.push_back({ix, iy, run});
        if (const GroupEntry* group = item.second.group()) collect(group->frame, ix, iy, out);
    }
}

struct Compiled {
    FacesHost host;
    WithWarnings<LaidOutDocument> result;
    std::vector<PlacedRun> runs;

    explicit Compiled(std::string source)
        : host(math_host("#set text(size: 11pt)\n" + std::move(source))), result(compile(host)) {
        if (!result.output) return;
        for (const DocumentPage& page : result.output->pages) collect(page.frame, 0, 0, runs);
    }
    std::string error() const {
        return result.output ? std::string() : result.output.error().front().message.str();
    }
    const PlacedRun& run(std::string_view text) const {
        for (const PlacedRun& r : runs)
            if (r.run->text.view() == text) return r;
        std::string all;
        for (const PlacedRun& r : runs) all += " \"" + r.run->text.str() + "\"";
        ADD_FAILURE() << "no run " << text << " among" << all;
        static const PlacedRun none;
        return none;
    }
};

std::string glyph_name(const TextRun& run, std::size_t i = 0) {
    char name[64] = {};
    hb_font_get_glyph_name(run.font.shaping_font(), run.glyphs.at(i).id, name, sizeof name);
    return name;
}

TEST(MathEquation, LargeOperatorsGrowOnlyInDisplayEquations) {
    Compiled display("$ sum $");
    ASSERT_EQ(display.error(), "");
    EXPECT_EQ(glyph_name(*display.run("∑").run), "summation.v1");
    Compiled inline_sum("$sum$");
    ASSERT_EQ(inline_sum.error(), "");
    EXPECT_EQ(glyph_name(*inline_sum.run("∑").run), "summation");
}

TEST(MathEquation, ANumberIsARowOfUprightDigits) {
    // One glyph each, side by side on one baseline, in their upright forms.
    Compiled c("$3.14$");
    ASSERT_EQ(c.error(), "");
    const char* names[] = {"three", "period", "one", "four"};
    const char* texts[] = {"3", ".", "1", "4"};
    for (int i = 0; i < 4; ++i) {
        const PlacedRun& r = c.run(texts[i]);
        ASSERT_NE(r.run, nullptr);
        ASSERT_EQ(r.run->glyphs.size(), 1u);
        EXPECT_EQ(glyph_name(*r.run), names[i]);
        EXPECT_EQ(r.y, c.run("3").y);
        if (i > 0) {
            EXPECT_GT(r.x, c.run(texts[i - 1]).x);
        }
    }
}

TEST(MathEquation, HorizontalSpacing) {
    // Only a fixed spacing separates the letters; fractions and ratios of
    // the line give nothing inside an equation.
    auto gap = [](const std::string& spacing) {
        Compiled c("$a #" + spacing + " b$");
        EXPECT_EQ(c.error(), "") << spacing;
        return c.run("𝑏").x - c.run("𝑎").x;
    };
    const double none = gap("h(0pt)");
    EXPECT_NEAR(gap("h(1em)") - none, 11.0, 1e-6);
    EXPECT_NEAR(gap("h(1fr)"), none, 1e-6);
    EXPECT_NEAR(gap("h(50%)"), none, 1e-6);
}

TEST(MathEquation, GlyphsTakeTheTextStrokeAtTheirMathSize) {
    Compiled c("#set text(stroke: 0.1em + red)\n$x^2$");
    ASSERT_EQ(c.error(), "");
    const TextRun* base = c.run("𝑥").run;
    const TextRun* script = c.run("2").run;
    ASSERT_TRUE(base && base->stroke && script && script->stroke);
    EXPECT_NEAR(base->stroke->thickness.to_pt(), 1.1, 1e-9);
    EXPECT_NEAR(script->stroke->thickness.to_pt(), 0.77, 1e-9);
    EXPECT_FALSE(Compiled("$x$").run("𝑥").run->stroke);
}

std::string family(const TextRun& run) {
    return run.font.description().family;
}

TEST(MathEquation, FontsOfGlyphs) {
    // A text font switch inside the formula reaches only its own glyphs.
    Compiled c("$x text(font: \"DejaVu Math TeX Gyre\", y) z$");
    ASSERT_EQ(c.error(), "");
    EXPECT_EQ(family(*c.run("𝑥").run), "New Computer Modern Math");
    EXPECT_EQ(family(*c.run("𝑦").run), "DejaVu Math TeX Gyre");
    EXPECT_EQ(family(*c.run("𝑧").run), "New Computer Modern Math");
    // A character no family has: glyph 0 of the first font used.
    Compiled missing("$#symbol(\"\uE123\")$");
    ASSERT_EQ(missing.error(), "");
    const TextRun* run = missing.run("\uE123").run;
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->glyphs.at(0).id, 0);
    EXPECT_EQ(family(*run), "New Computer Modern Math");
}

TEST(MathEquation, AFaceWithoutAMathTableWarnsOncePerEquation) {
    Compiled c("#show math.equation: set text(font: \"DejaVu Sans Mono\")\n$x$ and $y$");
    ASSERT_EQ(c.error(), "");
    int warned = 0;
    for (const Diagnostic& d : c.result.warnings.as_span()) {
        if (d.message.str() != "current font is not designed for math") continue;
        ++warned;
        ASSERT_EQ(d.hints.size(), 1u);
        EXPECT_EQ(d.hints[0].str(), "rendering may be poor");
    }
    EXPECT_EQ(warned, 2);
}

TEST(MathEquation, AGraphemeOfTwoGlyphsIsAShapingError) {
    Compiled c("#show math.equation: set text(font: \"DejaVu Sans\")\n$#symbol(\"x\u0301\")$");
    ASSERT_FALSE(c.result.output);
    const Diagnostic& d = c.result.output.error().front();
    // The letter in its math italic form; the repr escapes the mark.
    EXPECT_EQ(d.message.str(), "shaping the text `\"𝑥\\u{301}\"` yielded more than one glyph");
    ASSERT_EQ(d.hints.size(), 1u);
    EXPECT_EQ(d.hints[0].str(), "please report this as a bug");
}

// Glyphs are shared between formulas: each use still points at its own
// node, in the result and in its errors alike.
TEST(MathEquation, SharedGlyphsKeepTheirOwnSpans) {
    Compiled c("$x + x$ and $x$");
    ASSERT_EQ(c.error(), "");
    std::vector<uint64_t> spans;
    for (const PlacedRun& r : c.runs) {
        if (r.run->text.view() != "𝑥") continue;
        ASSERT_EQ(r.run->glyphs.size(), 1u);
        EXPECT_FALSE(r.run->span(0).is_detached());
        spans.push_back(r.run->span(0).bits);
    }
    ASSERT_EQ(spans.size(), 3u);
    std::sort(spans.begin(), spans.end());
    EXPECT_EQ(std::adjacent_find(spans.begin(), spans.end()), spans.end());

    Compiled failing(
        "#show math.equation: set text(font: \"DejaVu Sans\")\n"
        "$#symbol(\"x\u0301\")$ $#symbol(\"x\u0301\")$");
    ASSERT_FALSE(failing.result.output);
    EXPECT_FALSE(failing.result.output.error().front().span.is_detached());
}

}  // namespace
}  // namespace quorel::layout::test
