// Fuzz target for the evaluator, as `quorel-compile --eval` runs it: the
// input is the main source, evaluated with the standard library; its content
// is printed. Whatever the input, the outcome is a module or language errors.
// Fuzz runs cap time and memory per input (see fuzz/run).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/utils/memo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    {
        quorel::eval::StandInHost host(std::move(text), "document.qrl", quorel::default_library());
        quorel::DiagnosticSink sink;
        quorel::TraceTarget trace;
        quorel::NestingRoute route(nullptr, std::nullopt, 0);
        auto module = quorel::eval::eval_source(quorel::process_routines(), host, trace, sink,
                                                route, host.main());
        if (module) {
            auto printed = quorel::repr_value(quorel::Value(module->content()));
            if (printed.view().empty()) __builtin_trap();
        } else if (module.error().empty()) {
            __builtin_trap();  // a failure must say why
        }
    }
    // Nothing of one input outlives the next one's evaluation.
    quorel::evict_memo_caches(0);
    return 0;
}
