// Realization of a long document: N paragraphs of 60 words with an
// emphasized word every 12 words and a five-item list every 20 paragraphs.
// The time per pair should stay flat as N grows; eight text rules in force
// should cost at most a few times the plain run. Headings: 2,000 of them,
// with five show-set rules on `heading` at most 2.5 times the plain run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/style_recipe.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/realize/realize.hpp"
#include "quorel/text/text_elements.hpp"

namespace {

using namespace quorel;

// The operations StyleValueBox needs to hash and print a plain bool held as a style value.
struct BoolOps {
    static void hash(Hasher128& h, bool v) { h.write_bool(v); }
    static void debug(std::string& out, bool v) { out += v ? "true" : "false"; }
};

Styles emphasis_styles() {
    StyleProperty p;
    p.element = &TextElem::record();
    p.field = 200;  // stands in for the emphasis toggle
    p.value = StyleValueBox::make<bool, BoolOps>(true);
    return styles_from_one(StyleEntry(std::move(p)));
}

// Builds one flat sequence. A paragraph gives 60 words, 59 spaces and a break, 120 children in
// all, and each list adds 5 × 2 + 1 = 11. For 1000 paragraphs that makes 120,000 + 50 × 11 =
// 120,550 children.
Content document(int paragraphs) {
    static const char* words[] = {"lorem",      "ipsum", "dolor", "sit", "amet",    "consectetur",
                                  "adipiscing", "elit",  "sed",   "do",  "eiusmod", "tempor"};
    Styles emph = emphasis_styles();
    SharedVector<Content> children;
    for (int p = 0; p < paragraphs; ++p) {
        for (int w = 0; w < 60; ++w) {
            if (w > 0) children.push_back(space_shared());
            // Adding p shifts the word list by one per paragraph, so neighbouring paragraphs
            // differ and the texts repeat every 12 paragraphs.
            Content word = text_content_from_string(SharedString(words[(p + w) % 12]));
            // Holds for w = 11, 23, 35, 47 and 59, so each paragraph has five styled words, the
            // last word among them.
            if (w % 12 == 11) word = make_content(StyledElem{std::move(word), emph});
            children.push_back(std::move(word));
        }
        children.push_back(parbreak_shared());
        // True for p = 19, 39 and so on, so a list follows every twentieth paragraph and a
        // document of fewer than 20 has none.
        if (p % 20 == 19) {
            for (int i = 0; i < 5; ++i) {
                children.push_back(
                    make_content(ListItem{text_content_from_string(SharedString("item"))}));
                children.push_back(space_shared());
            }
            children.push_back(parbreak_shared());
        }
    }
    return make_content(SequenceElem{std::move(children)});
}

// None of these patterns occurs in the words of the document, so the rules never replace anything
// and the benchmark measures the cost of searching for them.
Styles text_rules() {
    Styles rules;
    static const char* patterns[] = {"alpha",   "beta", "gamma", "delta",
                                     "epsilon", "zeta", "theta", "kappa"};
    for (const char* pattern : patterns)
        rules.entries.push_back(make_show_rule(*Selector::text(pattern), Content(empty_content()),
                                               NodeSpan::detached()));
    return rules;
}

// The document and the rules are built once, outside the timed loop. The plain run chains an empty
// style list, so both variants go through the same code.
void run(benchmark::State& state, bool with_rules) {
    Content doc = document(static_cast<int>(state.range(0)));
    Styles rules = with_rules ? text_rules() : Styles{};
    StyleChain root{};
    StyleChain chain = root.chain(rules);
    PassContext engine;
    Locator locator;
    std::size_t pairs = 0;
    for (auto _ : state) {
        // Fresh arenas keep one iteration from using the memory of another. They are declared
        // before the result and so destroyed after it, which keeps anything in it that points into
        // them valid.
        realize::RealizationArenas arenas;
        auto result = realize::realize(realize::PagedRoot{}, engine, locator, arenas, doc, chain);
        if (!result) state.SkipWithError("realization failed");
        pairs += result ? result->size() : 0;
        benchmark::DoNotOptimize(result);
    }
    // Pairs are summed over all iterations, as the library expects a total. The reported rate is
    // pairs per second, which should be about equal for both document sizes.
    state.SetItemsProcessed(static_cast<int64_t>(pairs));
}

Content headings(int count) {
    SharedVector<Content> children;
    for (int i = 0; i < count; ++i) {
        HeadingElem heading;
        heading.body = text_content_from_string(SharedString("Section"));
        children.push_back(make_content(std::move(heading)));
        children.push_back(parbreak_shared());
    }
    return make_content(SequenceElem{std::move(children)});
}

// The recipe is a style list rather than content, which makes these show-set rules. All five
// select the same element, so every heading matches each of them.
Styles heading_show_set_rules() {
    Styles rules;
    for (int i = 0; i < 5; ++i)
        rules.entries.push_back(make_show_rule(Selector::elem(HeadingElem::record()),
                                               emphasis_styles(), NodeSpan::detached()));
    return rules;
}

void run_headings(benchmark::State& state, bool with_rules) {
    Content doc = headings(static_cast<int>(state.range(0)));
    Styles rules = with_rules ? heading_show_set_rules() : Styles{};
    StyleChain root{};
    StyleChain chain = root.chain(rules);
    PassContext engine;
    Locator locator;
    for (auto _ : state) {
        realize::RealizationArenas arenas;
        auto result = realize::realize(realize::PagedRoot{}, engine, locator, arenas, doc, chain);
        if (!result) state.SkipWithError("realization failed");
        benchmark::DoNotOptimize(result);
    }
    // Counts input headings, not the pairs produced, so the rate is headings per second and stays
    // comparable with and without the rules.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Realize(benchmark::State& state) {
    run(state, false);
}
void BM_RealizeEightTextRules(benchmark::State& state) {
    run(state, true);
}

// From 1000 to 4000 paragraphs the document grows fourfold, so a flat cost per pair shows as about
// four times the time.
BENCHMARK(BM_Realize)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealizeEightTextRules)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_RealizeHeadings(benchmark::State& state) {
    run_headings(state, false);
}
void BM_RealizeHeadingsFiveShowSetRules(benchmark::State& state) {
    run_headings(state, true);
}
BENCHMARK(BM_RealizeHeadings)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealizeHeadingsFiveShowSetRules)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
