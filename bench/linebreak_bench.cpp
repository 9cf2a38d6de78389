// Breaking one paragraph of 150 words of DejaVu Sans at 10pt into lines of
// 300pt: walking its break opportunities, first fit, and the optimized
// search on a ragged and on a justified paragraph (hyphenated in English).
//
// BM_NarrowMeasureQuality sets bench/data/measure-prose.txt (2,977 words in
// 28 paragraphs) justified in English, Libertinus Serif at 11pt, on a
// measure of 235pt, and counts the lines, the loose ones (spaces wider than
// 1.5 times their natural width, the most the default limits stretch them),
// the very loose ones (over twice), the widest space as a multiple of its
// natural width, and the hyphenated lines. Before and after hyphenation
// read its patterns per character (English words are plain ASCII, so the
// figure did not move):
//   357 lines, 82 loose, 12 very loose, widest space 2.97x, 28 hyphenated.
// An exhaustive search over every pair of opportunities with the same line
// costs gives the very same figure: the looseness comes from the costs
// themselves, where a hyphen (135, squared with the line's badness) weighs
// more than spaces stretched to twice their width. With the text's
// hyphenation cost at 30% the figure is 355 lines, 59 loose, 4 very loose,
// 55 hyphenated.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quorel/layout/inline/line.hpp"
#include "quorel/layout/inline/linebreak.hpp"
#include "quorel/layout/inline/prepare.hpp"
#include "quorel/text/font/unicode_case.hpp"
#include "shaping_support.hpp"

namespace {

using namespace quorel;
using namespace quorel::layout;

std::string paragraph_text() {
    const std::vector<std::string> words = {
        "typesetting", "a",           "paragraph", "means",       "choosing", "where",
        "its",         "lines",       "end",       "so",          "that",     "spaces",
        "stretch",     "evenly",      "and",       "hyphenation", "stays",    "rare",
        "between",     "consecutive", "lines",     "of",          "text",     "flowing"};
    std::string text;
    for (std::size_t i = 0; i < 150; ++i) {
        if (i) text += ' ';
        text += words[i * 7 % words.size()];
    }
    return text;
}

struct Fixture {
    test::FontHost host;
    PassContext engine{.host = &host};
    ParagraphSettings settings;
    Styles styles = test::font_styles({test::family(test::kDejaVu)});
    StyleChain chain = test::chain_of(styles);
    std::string text = paragraph_text();

    PreparedParagraph prepared() {
        std::vector<InlineSegment> segments;
        segments.push_back(TextSegment{text.size(), chain});
        return prepare(engine, settings, text, std::move(segments), TextSpanTable{});
    }
};

void BM_Opportunities(benchmark::State& state) {
    Fixture f;
    PreparedParagraph p = f.prepared();
    for (auto _ : state) {
        std::size_t n = 0;
        for_each_break_opportunity(p, [&](std::size_t, BreakKind) { ++n; });
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Opportunities);

void BM_FirstFit(benchmark::State& state) {
    Fixture f;
    PreparedParagraph p = f.prepared();
    for (auto _ : state) {
        auto lines = linebreak_simple(f.engine, p, AbsoluteLength::pt(300));
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_FirstFit);

void optimized(benchmark::State& state, bool justify) {
    Fixture f;
    f.settings.justify = justify;
    f.settings.hyphenate = true;
    PreparedParagraph p = f.prepared();
    for (auto _ : state) {
        auto lines = linebreak_optimized(f.engine, p, AbsoluteLength::pt(300));
        benchmark::DoNotOptimize(lines.data());
    }
}

void BM_OptimizedRagged(benchmark::State& state) {
    optimized(state, false);
}
BENCHMARK(BM_OptimizedRagged);

void BM_OptimizedJustified(benchmark::State& state) {
    optimized(state, true);
}
BENCHMARK(BM_OptimizedJustified);

struct Quality {
    std::size_t lines = 0, loose = 0, very_loose = 0, hyphenated = 0;
    double widest = 0;
};

// Each paragraph of the file set on its own, with one face, as the
// paragraph driver hands it over.
Quality narrow_measure_quality() {
    std::ifstream in(std::string(TARVEL_SOURCE_DIR) + "/bench/data/measure-prose.txt");
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> paragraphs(1);
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\n' && i + 1 < file.size() && file[i + 1] == '\n') {
            paragraphs.emplace_back();
            ++i;
        } else {
            paragraphs.back() += file[i] == '\n' ? ' ' : file[i];
        }
    }
    static const std::vector<Font> faces = {test::load_test_font(
        std::string(TARVEL_SOURCE_DIR) + "/assets/fonts/LibertinusSerif-Regular.otf")};
    test::FacesHost host("", faces);
    PassContext engine{.host = &host};
    ParagraphSettings settings;
    settings.justify = true;
    settings.hyphenate = true;
    settings.linebreaks = LineBreakMode::Optimized;
    settings.lang = Lang{};  // en
    settings.font_size = AbsoluteLength::pt(11);
    Styles styles =
        test::font_styles({test::family(unicode_lowercase(faces[0].description().family))});
    push_style_text_size(styles, TextSize{Length::pt(11)});
    const StyleChain chain = test::chain_of(styles);
    const AbsoluteLength width = AbsoluteLength::pt(235);

    Quality q;
    for (std::string& text : paragraphs) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (text.empty()) continue;
        std::vector<InlineSegment> segments;
        segments.push_back(TextSegment{text.size(), chain});
        const PreparedParagraph p =
            prepare(engine, settings, text, std::move(segments), TextSpanTable{});
        const std::vector<ParagraphLine> lines = linebreak_optimized(engine, p, width);
        for (const ParagraphLine& line : lines) {
            ++q.lines;
            if (line.dash == LineDash::Soft) ++q.hyphenated;
            if (!line.justify) continue;
            double spaces = 0;
            for (const LineItemEntry& entry : line.items)
                if (const ShapedRun* run = entry.item().text())
                    for (const RunGlyph& g : run->glyphs.kept())
                        if (g.justifiable) spaces += g.advance * g.size.to_raw();
            if (!(spaces > 0)) continue;
            const double multiple = 1 + (width - line.width).to_raw() / spaces;
            q.loose += multiple > 1.5 + 1e-9;
            q.very_loose += multiple > 2 + 1e-9;
            q.widest = std::max(q.widest, multiple);
        }
    }
    return q;
}

void BM_NarrowMeasureQuality(benchmark::State& state) {
    Quality q;
    for (auto _ : state) q = narrow_measure_quality();
    state.counters["lines"] = double(q.lines);
    state.counters["loose"] = double(q.loose);
    state.counters["very_loose"] = double(q.very_loose);
    state.counters["widest_space"] = q.widest;
    state.counters["hyphenated"] = double(q.hyphenated);
}
BENCHMARK(BM_NarrowMeasureQuality)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
