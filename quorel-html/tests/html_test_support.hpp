// Documents evaluated with the HTML feature, for the tests of this library.
#pragma once

#include <string>
#include <string_view>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/foundations.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel::html::testing {

inline const StandardLibrary& html_library() {
    static const StandardLibrary library = [] {
        InlineBitSet features;
        features.insert(html_feature);
        return build_standard_library(features);
    }();
    return library;
}

// The repr of the markup's content, or "error: MESSAGE @START..END" for the
// first error (byte offsets into `markup`), each hint after " | "; with
// `all`, every error so, joined by "; ".
inline std::string eval_markup(std::string_view markup,
                               const StandardLibrary& library = html_library(), bool all = false) {
    eval::StandInHost host(std::string(markup), "document.qrl", library);
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto module = eval::eval_source(process_routines(), host, trace, sink, route, host.main());
    if (module) return repr_value(Value(module->content())).str();
    std::string out;
    for (const Diagnostic& d : module.error()) {
        if (!out.empty()) out += "; ";
        out += "error: " + d.message.str();
        if (auto range = host.main().range_of(d.span))
            out += " @" + std::to_string(range->first) + ".." + std::to_string(range->second);
        for (const SharedString& hint : d.hints) out += " | " + hint.str();
        if (!all) break;
    }
    return out;
}

}  // namespace quorel::html::testing
