// Page runs in parallel: a document of 32 runs (page breaks between them) of
// 300 blocks each, every block of its own height, laid out into pages inside
// a task arena of 1 and of 4 threads. The heights change with every
// iteration, so nothing laid out before is reused. On a 4-core machine the
// 4-thread run should take at most 0.35 times the 1-thread run.
//
// On a shared machine the real time says little, so two more counters are
// given per iteration: `cpu_ms`, the processor time of all threads, and
// `waits`, the times a thread blocked (voluntary context switches). A
// parallel run that neither waits nor does more work than the 1-thread run
// scales with the cores it gets.
#include <benchmark/benchmark.h>

#include <oneapi/tbb/task_arena.h>

#include <sys/resource.h>

#include <ctime>
#include <optional>

#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/layout/pages/pages.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/visualize/color.hpp"

namespace {

using namespace quorel;

Content document(uint64_t iteration) {
    SharedVector<Content> children;
    for (int run = 0; run < 32; ++run) {
        if (run > 0) children.push_back(make_content(PagebreakElem{}));
        for (int i = 0; i < 300; ++i) {
            BlockElem block;
            double height = 1.0 + (run * 300 + i) % 97 * 0.25 + (iteration % 1000) * 0.001;
            block.width = Smart<Relative>::of(Relative::from_length(Length::pt(20)));
            block.height = SizeSpec::rel(Relative::from_length(Length::pt(height)));
            block.fill = std::optional<Paint>(Paint(Color::rgb(0.0f, 0.0f, 1.0f)));
            children.push_back(make_content(std::move(block)));
        }
    }
    return make_content(SequenceElem{std::move(children)});
}

double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

long voluntary_switches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

void BM_PageRuns(benchmark::State& state) {
    eval::StandInHost host("", "main.qrl", default_library());
    const Styles& defaults = host.library().styles();
    const StyleChain styles{defaults.entries.data(), defaults.entries.size(), nullptr};
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    uint64_t iteration = 0;
    std::size_t pages = 0;
    Content content;
    std::optional<DiagResult<LaidOutDocument>> laid;
    double cpu_ms = 0;
    long waits = 0;
    for (auto _ : state) {
        // Building the next document and dropping the last one are not timed.
        state.PauseTiming();
        laid.reset();
        evict_memo_caches(0);  // nothing is reused, so nothing need be kept
        content = document(++iteration);
        const double cpu_start = process_cpu_ms();
        const long waits_start = voluntary_switches();
        state.ResumeTiming();
        DiagnosticSink sink;
        TraceTarget trace;
        NestingRoute route(nullptr, std::nullopt, 0);
        PassContext engine{&process_routines(), &host, nullptr, &trace, &sink, &route};
        arena.execute([&] { laid.emplace(layout::layout_document_body(engine, content, styles)); });
        state.PauseTiming();
        cpu_ms += process_cpu_ms() - cpu_start;
        waits += voluntary_switches() - waits_start;
        state.ResumeTiming();
        if (!*laid) state.SkipWithError("layout failed");
        else pages = (*laid)->pages.size();
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
    state.counters["waits"] =
        benchmark::Counter(static_cast<double>(waits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PageRuns)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
