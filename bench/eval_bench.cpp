// Everyday document code through the evaluator: appends, loop joins, content
// concatenation, set rules, sorting with a key and closure-heavy pipelines.
// Each row evaluates one generated source once (its parse is not timed) and
// reports its peak heap (bytes live at the worst moment above what was live
// before the evaluation started).
//
//   build/bench/eval-bench                      every row at its full size
//   build/bench/eval-bench --benchmark_filter=Push
//   EVAL_BENCH_SCALE=10 build/bench/eval-bench  every size divided by 10
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "heap_accounting.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"

namespace {

// --- Rows --------------------------------------------------------------------

int64_t scaled(int64_t n) {
    const char* scale = std::getenv("EVAL_BENCH_SCALE");
    int64_t divisor = scale ? std::max<int64_t>(1, std::atoll(scale)) : 1;
    return std::max<int64_t>(1, n / divisor);
}

std::string code(const std::string& body) {
    return "#{\n" + body + "\n}\n";
}

std::string push_row(int64_t n) {
    return code("let a = ()\nfor i in range(" + std::to_string(n) + ") { a.push(i) }\na.len()");
}
std::string array_add_assign(int64_t n) {
    return code("let a = ()\nfor i in range(" + std::to_string(n) + ") { a += (i,) }\na.len()");
}
std::string array_rebind_add(int64_t n) {
    return code("let a = ()\nfor i in range(" + std::to_string(n) + ") { a = a + (i,) }\na.len()");
}
std::string loop_join(int64_t n) {
    return code("let a = for i in range(" + std::to_string(n) + ") { (i,) }\na.len()");
}
std::string str_add_assign_str(int64_t n) {
    return code("let s = \"\"\nfor i in range(" + std::to_string(n) + ") { s += str(i) }\ns.len()");
}
std::string str_add_assign_x(int64_t n) {
    return code("let s = \"\"\nfor i in range(" + std::to_string(n) + ") { s += \"x\" }\ns.len()");
}
std::string content_rebind_add(int64_t n) {
    return code("let c = []\nfor i in range(" + std::to_string(n) + ") { c = c + [x] }\nnone");
}
std::string content_loop_join(int64_t n) {
    return "#for i in range(" + std::to_string(n) + ") [x #i]\n";
}
std::string nested_set_rules(int64_t n) {
    std::string text;
    for (int64_t i = 0; i < n; ++i)
        text += "#set text(size: " + std::to_string(10 + i % 5) + "pt)\n";
    return text + "Body.\n";
}
std::string sort_with_key(int64_t n) {
    // The input comes from a loop, so that only the key function's calls are closure calls.
    return code("let a = ()\nfor i in range(" + std::to_string(n) +
                ") { a.push(calc.rem(i * 7919, " + std::to_string(n) +
                ")) }\nlet b = a.sorted(key: x => -x)\nb.len()");
}
std::string map_filter_fold(int64_t n) {
    return code("range(" + std::to_string(n) +
                ").map(x => x + 1).filter(x => calc.rem(x, 2) == 0).fold(0, (s, x) => s + x)");
}

void run_row(benchmark::State& state, std::string (*make)(int64_t), int64_t n) {
    n = scaled(n);
    const std::string text = make(n);
    quorel::default_library();  // built once, before the first row's figures
    for (auto _ : state) {
        // Parsing belongs to the parser's figures, not to these.
        state.PauseTiming();
        quorel::eval::StandInHost host(text, "bench.qrl", quorel::default_library());
        state.ResumeTiming();
        quorel::DiagnosticSink sink;
        quorel::TraceTarget trace;
        quorel::NestingRoute route(nullptr, std::nullopt, 0);
        int64_t before = bench_heap::start();
        auto module = quorel::eval::eval_source(quorel::process_routines(), host, trace, sink,
                                                route, host.main());
        if (!module) {
            state.SkipWithError(module.error().front().message.str().c_str());
            break;
        }
        state.counters["peak_MB"] = double(bench_heap::peak.load() - before) / 1e6;
        benchmark::DoNotOptimize(module);
    }
    state.counters["n"] = double(n);
}

#define EVAL_ROW(name, make, n)          \
    void name(benchmark::State& state) { \
        run_row(state, &make, n);        \
    }                                    \
    BENCHMARK(name)->Iterations(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()

EVAL_ROW(BM_ArrayPush, push_row, 100000);
EVAL_ROW(BM_ArrayPush1M, push_row, 1000000);
EVAL_ROW(BM_ArrayAddAssign, array_add_assign, 100000);
EVAL_ROW(BM_ArrayRebindAdd, array_rebind_add, 100000);
EVAL_ROW(BM_ArrayLoopJoin, loop_join, 100000);
EVAL_ROW(BM_StrAddAssignStr, str_add_assign_str, 100000);
EVAL_ROW(BM_StrAddAssignX, str_add_assign_x, 100000);
EVAL_ROW(BM_ContentRebindAdd, content_rebind_add, 100000);
EVAL_ROW(BM_ContentLoopJoin, content_loop_join, 100000);
EVAL_ROW(BM_NestedSetRules, nested_set_rules, 100000);
EVAL_ROW(BM_SortWithKey, sort_with_key, 100000);
EVAL_ROW(BM_MapFilterFold, map_filter_fold, 1000000);

}  // namespace

BENCHMARK_MAIN();
