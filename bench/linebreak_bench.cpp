// Breaking one paragraph of 150 words of DejaVu Sans at 10pt into lines of
// 300pt: walking its break opportunities, first fit, and the optimized
// search on a ragged and on a justified paragraph (hyphenated in English).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quorel/layout/inline/line.hpp"
#include "quorel/layout/inline/linebreak.hpp"
#include "quorel/layout/inline/prepare.hpp"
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

}  // namespace

BENCHMARK_MAIN();
