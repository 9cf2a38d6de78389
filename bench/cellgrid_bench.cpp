// Cell grid resolution of a grid with 5 columns, a header and N automatic
// cells whose fill is a function of the row: the time per cell should not
// grow with N. Only the resolution is timed; the document is evaluated once.
//
//   build/bench/cellgrid-bench        prints us_per_cell for N = 5,000 and 50,000
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/grid/cellgrid_resolve.hpp"
#include "quorel/layout/grid/grid_elems.hpp"

namespace {

std::string grid_source(int cells) {
    std::string text =
        "#grid(columns: 5, fill: (x, y) => if calc.rem(y, 2) == 0 { luma(230) } else { none },\n"
        "  grid.header([A], [B], [C], [D], [E]),\n";
    for (int i = 0; i < cells; ++i) text += "  [c],\n";
    return text + ")\n";
}

// The grid among the module's content.
std::optional<quorel::Content> find_grid(const quorel::Content& content) {
    if (quorel::content_is<quorel::GridElem>(content)) return content;
    if (const auto* seq = quorel::content_as<quorel::SequenceElem>(content))
        for (const quorel::Content& child : seq->children)
            if (auto grid = find_grid(child)) return grid;
    return std::nullopt;
}

void BM_GridToCellGrid(benchmark::State& state) {
    const int cells = int(state.range(0));
    quorel::eval::StandInHost host(grid_source(cells), "bench.qrl", quorel::default_library());
    quorel::DiagnosticSink sink;
    quorel::TraceTarget trace;
    quorel::NestingRoute route(nullptr, std::nullopt, 0);
    const quorel::RoutineTable& routines = quorel::process_routines();
    auto module = quorel::eval::eval_source(routines, host, trace, sink, route, host.main());
    if (!module) {
        state.SkipWithError(module.error().front().message.str().c_str());
        return;
    }
    std::optional<quorel::Content> grid = find_grid(module->content());
    if (!grid) {
        state.SkipWithError("no grid in the document");
        return;
    }
    quorel::PassContext engine{&routines, &host, nullptr, &trace, &sink, &route};
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto resolved = quorel::grid_to_cellgrid(*grid, engine, quorel::StyleChain{});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!resolved) {
            state.SkipWithError(resolved.error().front().message.str().c_str());
            return;
        }
        benchmark::DoNotOptimize(resolved->entries.data());
    }
    state.counters["us_per_cell"] = seconds * 1e6 / double(state.iterations()) / cells;
}
BENCHMARK(BM_GridToCellGrid)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

// Freed memory (large blocks too) stays with the process between
// iterations; otherwise the larger grids mostly measure the kernel taking
// pages back and handing them out again.
int main(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
