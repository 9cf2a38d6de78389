// Incremental layout: a generated document of about 100 pages in 35 sections
// (blocks of distinct heights stand for paragraphs), laid out cold (nothing
// cached), warm (unchanged) and after an edit of one block in section 18.
// Arg 1: every section starts with a page break; arg 0: no page breaks.
// Expected on the page-break form: warm at most 0.03 times cold, edit at
// most 0.10 times cold. BM_EditCycles reports the number of cached layout
// entries after 20 and after 200 edit-and-compile cycles; the second should
// stay within 10% of the first.
#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/memo.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/visualize/color.hpp"

namespace {

using namespace quorel;

constexpr int kSections = 35;
constexpr int kEditedSection = 17;  // the 18th

// Three pages for most sections, two for every seventh: 100 pages in all.
int blocks_in(int section) { return section % 7 == 3 ? 35 : 55; }

Content block_of(double height) {
    BlockElem block;
    block.width = Smart<Relative>::of(Relative::from_length(Length::pt(200)));
    block.height = SizeSpec::rel(Relative::from_length(Length::pt(height)));
    block.breakable = false;
    block.fill = std::optional<Paint>(Paint(Color::rgb(0.0f, 0.0f, 1.0f)));
    return make_content(std::move(block));
}

struct Sections {
    std::vector<std::vector<Content>> blocks;

    // Heights differ per block and per `salt`, so two salts share nothing.
    explicit Sections(double salt) : blocks(kSections) {
        for (int s = 0; s < kSections; ++s)
            for (int i = 0; i < blocks_in(s); ++i)
                blocks[s].push_back(block_of(12.0 + (s * 60 + i) % 13 + salt));
    }
    void edit(uint64_t n) {
        blocks[kEditedSection][blocks_in(kEditedSection) / 2] = block_of(20.0 + n * 0.001);
    }
    Content document(bool breaks) const {
        SharedVector<Content> children;
        for (int s = 0; s < kSections; ++s) {
            if (s > 0 && breaks) children.push_back(make_content(PagebreakElem{}));
            for (const Content& block : blocks[s]) children.push_back(block);
        }
        return make_content(SequenceElem{std::move(children)});
    }
};

struct Host {
    eval::StandInHost host{"", "main.qrl", default_library()};
    StyleChain styles() const {
        const Styles& s = host.library().styles();
        return StyleChain{s.entries.data(), s.entries.size(), nullptr};
    }
    // One compilation's layout pass, ended with the eviction step.
    std::size_t compile(const Content& content) const {
        static const Introspector empty;
        DiagnosticSink sink;
        TraceTarget trace;
        NestingRoute route(nullptr, std::nullopt, 0);
        TrackedIntrospector introspector(empty);
        PassContext engine{&process_routines(), &host, &introspector, &trace, &sink, &route};
        auto laid = layout::layout_document_memoized(engine, content, styles());
        evict_memo_caches();
        return laid ? laid->pages.size() : 0;
    }
};

void BM_Cold(benchmark::State& state) {
    Host host;
    const bool breaks = state.range(0) != 0;
    double salt = 0.5;
    std::size_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        salt += 0.001;
        const Content content = Sections(salt).document(breaks);
        state.ResumeTiming();
        pages = host.compile(content);
    }
    state.counters["pages"] = static_cast<double>(pages);
}

void BM_Warm(benchmark::State& state) {
    Host host;
    const bool breaks = state.range(0) != 0;
    const Content content = Sections(0.25).document(breaks);
    std::size_t pages = host.compile(content);
    for (auto _ : state) pages = host.compile(content);
    state.counters["pages"] = static_cast<double>(pages);
}

void BM_Edit(benchmark::State& state) {
    Host host;
    const bool breaks = state.range(0) != 0;
    Sections sections(0.375);
    std::size_t pages = host.compile(sections.document(breaks));
    uint64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sections.edit(++n);
        const Content content = sections.document(breaks);
        state.ResumeTiming();
        pages = host.compile(content);
    }
    state.counters["pages"] = static_cast<double>(pages);
}

void BM_EditCycles(benchmark::State& state) {
    for (auto _ : state) {
        Host host;
        Sections sections(0.625);
        std::size_t after_20 = 0;
        for (uint64_t n = 1; n <= 200; ++n) {
            sections.edit(n);
            host.compile(sections.document(true));
            if (n == 20) after_20 = layout::layout_memo_entries();
        }
        state.counters["entries_after_20"] = static_cast<double>(after_20);
        state.counters["entries_after_200"] = static_cast<double>(layout::layout_memo_entries());
    }
}

BENCHMARK(BM_Cold)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Warm)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditCycles)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
