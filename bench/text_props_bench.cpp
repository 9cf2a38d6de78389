// The requests a shaped run makes of its style chain: features, face variant
// and language, on chains of 1, 10 and 50 levels that each set some text
// properties (as nested styled content does). Also counts the allocations
// of a call, which is none for the empty chain.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <new>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/text/font/shaping_request.hpp"
#include "quorel/text/text_props.hpp"

namespace {

std::atomic<int64_t> g_allocations{0};

void* counted(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace quorel;

// `depth` levels, the outermost first, each setting weight, kerning,
// stylistic sets, one raw feature, the language, and the strong delta and
// emphasis toggle.
class Chain {
  public:
    explicit Chain(int depth) {
        links_.emplace_back();
        for (int i = 0; i < depth; ++i) {
            Styles& styles = levels_.emplace_back();
            push_style_text_weight(styles, FontWeight{uint16_t(100 + 100 * (i % 9))});
            push_style_text_kerning(styles, i % 2 == 0);
            StylisticSets sets;
            sets.insert(unsigned(1 + i % 20));
            push_style_text_stylistic_set(styles, sets);
            FontFeatures features;
            features.items.push_back(FontFeature{font_feature_tag("calt"), uint32_t(i % 2)});
            push_style_text_features(styles, features);
            push_style_text_lang(styles, Lang{});
            push_style_text_weight_delta(styles, WeightDelta{100});
            push_style_text_emph(styles, ItalicToggle{true});
            links_.push_back(links_.back().chain(styles));
        }
    }
    const StyleChain& chain() const { return links_.back(); }

  private:
    std::deque<Styles> levels_;
    std::deque<StyleChain> links_;
};

template <class F>
void run(benchmark::State& state, F&& call) {
    Chain chain(int(state.range(0)));
    int64_t before = g_allocations.load(std::memory_order_relaxed);
    for (auto _ : state) benchmark::DoNotOptimize(call(chain.chain()));
    int64_t allocations = g_allocations.load(std::memory_order_relaxed) - before;
    state.counters["allocs_per_call"] =
        benchmark::Counter(double(allocations) / double(state.iterations()));
}

void BM_CollectFontFeatures(benchmark::State& state) {
    run(state, [](const StyleChain& chain) { return collect_font_features(chain); });
}
BENCHMARK(BM_CollectFontFeatures)->Arg(0)->Arg(1)->Arg(10)->Arg(50);

void BM_VariantFromStyles(benchmark::State& state) {
    run(state, [](const StyleChain& chain) { return variant_from_styles(chain); });
}
BENCHMARK(BM_VariantFromStyles)->Arg(0)->Arg(1)->Arg(10)->Arg(50);

void BM_ShapingLanguage(benchmark::State& state) {
    run(state, [](const StyleChain& chain) { return shaping_language(chain); });
}
BENCHMARK(BM_ShapingLanguage)->Arg(0)->Arg(1)->Arg(10)->Arg(50);

}  // namespace

BENCHMARK_MAIN();
