// Incremental layout: a generated document of about 100 pages in 35 sections
// (blocks of distinct heights stand for paragraphs), laid out cold (nothing
// cached), warm (unchanged) and after an edit of one block in section 18.
// Arg 1: every section starts with a page break; arg 0: no page breaks.
// Expected on the page-break form: warm at most 0.03 times cold, edit at
// most 0.10 times cold. BM_EditCycles reports the number of cached layout
// entries after 20 and after 200 edit-and-compile cycles; the second should
// stay within 10% of the first.
//
// BM_ColdText, BM_WarmText and BM_EditText lay out the same document with
// real paragraphs of text (the library's default font from the program's
// font set, shaped, hyphenated and broken into lines) instead of blocks; the
// edit adds a word to a paragraph in section 18.
//
// Figures for the page-break form (medians of 5 repetitions, three rounds
// alternating with the build before, machine shared at load 9 to 15):
//   before: cold 1.66 ms, block edit 0.452 ms (0.27 x cold)
//   after realization answers plain blocks from their kind's answers:
//           cold 1.76 ms, block edit 0.463 ms (0.26 x cold)
// Instructions of 100 block edits (callgrind, one cold compile included):
// 278.7 M before, 236.7 M after; realization 87.3 M -> 55.8 M. On the edit
// realization went from 0.18 to 0.12 ms, but the caller now waits that much
// longer for the page runs on the pool (placing: 0.08 -> 0.125 ms): each run
// still hashes all its pairs for its key, and the 35 tasks cost the caller
// about 0.05 ms to start. The wall time moved within the noise.
//   after unchanged children found by identity (quiet runs of plain blocks in
//   realization, keys hashed in stretches kept for their nodes, page-run
//   tasks in turn), CPU of the calling thread, four alternated rounds at load
//   10 to 11: block edit 0.40-0.53 -> 0.28-0.34 ms, edit / cold 0.31-0.35 ->
//   0.24-0.28 (bench/COMPILE.md, "Unchanged children found by identity").
//   after fewer passes over unchanged children and a task for a run whenever
//   every task is busy, four alternated rounds at load 12 to 16: block edit
//   CPU 0.25-0.36 -> 0.19-0.24 ms, edit / cold 0.20-0.28 -> 0.16-0.21
//   (bench/COMPILE.md, "The block edit's main thread").
//   after the runs the cache holds, a single piece laid out anew and a few
//   pages to compose kept on the calling thread, three alternated rounds at
//   load 15 to 30: block edit CPU on all cores 0.15-0.18 -> 0.14-0.15 ms
//   (wall 0.24-0.31 -> 0.14-0.16), edit / cold 0.11-0.13 -> 0.09-0.11; on
//   one core alike (bench/COMPILE.md, "The block edit's hand-offs to the
//   pool").
// The documents of one `Sections` share their page breaks as they share
// their blocks, as evaluation hands on the nodes it reuses.
//
//   build/bench/layout-incremental-bench edits [count]
//
// lays the page-break form out cold once and then after `count` block edits
// one after the other (for a profiler: the instructions of N edits are the
// difference of two counts), printing the median edit's processor time of
// the calling thread and its wall time.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/layout/memo.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/visualize/color.hpp"
#include "tarvel/quorel/font_set.hpp"
#include "tarvel/quorel/request_host.hpp"

namespace {

using namespace quorel;

constexpr int kSections = 35;
constexpr int kEditedSection = 17;  // the 18th

// Three pages for most sections, two for every seventh: 100 pages in all.
int blocks_in(int section) {
    return section % 7 == 3 ? 35 : 55;
}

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
    // Made once: as evaluation hands on an edited document's unchanged
    // nodes, the documents of one `Sections` share all but the edited block.
    Content pagebreak = make_content(PagebreakElem{});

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
            if (s > 0 && breaks) children.push_back(pagebreak);
            for (const Content& block : blocks[s]) children.push_back(block);
        }
        return make_content(SequenceElem{std::move(children)});
    }
};

// One compilation's layout pass, ended with the eviction step. With a
// `timed` state, timed as the editor's request waits for it: the service
// takes the eviction step and drops the pages after its reply, so they
// follow the clock's stop here.
std::size_t compile_with(const CompileHost& host, const Content& content, benchmark::State* timed) {
    static const Introspector empty;
    const Styles& styles = host.library().styles();
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    TrackedIntrospector introspector(empty);
    PassContext engine{&process_routines(), &host, &introspector, &trace, &sink, &route};
    std::optional<DiagResult<LaidOutDocument>> laid = layout::layout_document_memoized(
        engine, content, StyleChain{styles.entries.data(), styles.entries.size(), nullptr});
    const std::size_t pages = *laid ? (*laid)->pages.size() : 0;
    if (timed) timed->PauseTiming();
    evict_memo_caches();
    laid.reset();
    if (timed) timed->ResumeTiming();
    return pages;
}

struct Host {
    eval::StandInHost host{"", "main.qrl", default_library()};
    std::size_t compile(const Content& content, benchmark::State* timed = nullptr) const {
        return compile_with(host, content, timed);
    }
};

// ---- The text variant ---------------------------------------------------

// Paragraphs per section: as many pages as the block form has.
int paragraphs_in(int section) {
    return section % 7 == 3 ? 10 : 16;
}

// Words drawn from a fixed list by a generator seeded with the paragraph's
// place and `salt`, so that every paragraph differs and two salts share none.
std::string paragraph_text(int section, int paragraph, uint64_t salt) {
    static constexpr std::array<const char*, 24> words{
        "layout", "the",     "of",        "paragraph",   "and",     "margins",
        "a",      "columns", "measured",  "between",     "to",      "typesetting",
        "in",     "which",   "lines",     "hyphenation", "is",      "justified",
        "page",   "with",    "character", "breaks",      "spacing", "documents"};
    uint64_t state = salt * 0x9e3779b97f4a7c15ULL + static_cast<uint64_t>(section) * 1000003u +
                     static_cast<uint64_t>(paragraph) * 7919u + 1;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const int count = 70 + static_cast<int>(next() % 40);
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += ' ';
        text += words[next() % words.size()];
    }
    text += '.';
    return text;
}

Content text_of(std::string text) {
    TextElem element;
    element.text = SharedString(std::move(text));
    return make_content(std::move(element));
}

struct TextSections {
    uint64_t salt;
    std::vector<std::vector<Content>> paragraphs;
    // Shared by the documents made, as in `Sections`.
    Content pagebreak = make_content(PagebreakElem{});
    Content parbreak = make_content(ParbreakElem{});

    explicit TextSections(uint64_t salt) : salt(salt), paragraphs(kSections) {
        for (int s = 0; s < kSections; ++s)
            for (int i = 0; i < paragraphs_in(s); ++i)
                paragraphs[s].push_back(text_of(paragraph_text(s, i, salt)));
    }
    // One word more in a paragraph in the middle of section 18.
    void edit(uint64_t n) {
        const int i = paragraphs_in(kEditedSection) / 2;
        paragraphs[kEditedSection][i] =
            text_of(paragraph_text(kEditedSection, i, salt) + " edit" + std::to_string(n));
    }
    Content document() const {
        SharedVector<Content> children;
        for (int s = 0; s < kSections; ++s) {
            if (s > 0) children.push_back(pagebreak);
            for (std::size_t i = 0; i < paragraphs[s].size(); ++i) {
                if (i) children.push_back(parbreak);
                children.push_back(paragraphs[s][i]);
            }
        }
        return make_content(SequenceElem{std::move(children)});
    }
};

// The program's host: its library and its font set.
struct TextHost {
    tarvel::RequestHost host{"", {}, tarvel::process_fonts(TARVEL_TEMPLATE_FONTS_DIR)};
    std::size_t compile(const Content& content, benchmark::State* timed = nullptr) const {
        return compile_with(host, content, timed);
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
        pages = host.compile(content, &state);
    }
    state.counters["pages"] = static_cast<double>(pages);
}

void BM_Warm(benchmark::State& state) {
    Host host;
    const bool breaks = state.range(0) != 0;
    const Content content = Sections(0.25).document(breaks);
    std::size_t pages = host.compile(content);
    for (auto _ : state) pages = host.compile(content, &state);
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
        pages = host.compile(content, &state);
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

void BM_ColdText(benchmark::State& state) {
    TextHost host;
    uint64_t salt = 1000;
    std::size_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Content content = TextSections(++salt).document();
        state.ResumeTiming();
        pages = host.compile(content, &state);
    }
    state.counters["pages"] = static_cast<double>(pages);
}

void BM_WarmText(benchmark::State& state) {
    TextHost host;
    const Content content = TextSections(2).document();
    std::size_t pages = host.compile(content);
    for (auto _ : state) pages = host.compile(content, &state);
    state.counters["pages"] = static_cast<double>(pages);
}

void BM_EditText(benchmark::State& state) {
    TextHost host;
    TextSections sections(3);
    std::size_t pages = host.compile(sections.document());
    uint64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sections.edit(++n);
        const Content content = sections.document();
        state.ResumeTiming();
        pages = host.compile(content, &state);
    }
    state.counters["pages"] = static_cast<double>(pages);
}

BENCHMARK(BM_Cold)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Warm)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditCycles)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditText)->Unit(benchmark::kMillisecond);

double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double median_of(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The `edits` form: as BM_Edit, without the benchmark library around it.
int run_edits(int count) {
    Host host;
    Sections sections(0.375);
    host.compile(sections.document(true));
    std::vector<double> cpu, wall;
    for (int n = 1; n <= count; ++n) {
        sections.edit(static_cast<uint64_t>(n));
        const Content content = sections.document(true);
        const double cpu_start = thread_seconds();
        const auto wall_start = std::chrono::steady_clock::now();
        host.compile(content);
        cpu.push_back(thread_seconds() - cpu_start);
        wall.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count());
    }
    std::printf("%d block edits, median %.3f ms processor time, %.3f ms wall\n", count,
                median_of(cpu) * 1e3, median_of(wall) * 1e3);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "edits") == 0)
        return run_edits(argc > 2 ? std::max(1, std::atoi(argv[2])) : 200);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
