// Code evaluated as a document sees it, with the standard library and the
// process routines, for the source-row tests of this folder.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "files_host.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/syntax/package.hpp"
#include "quorel/syntax/project_path.hpp"

namespace quorel::source_test {

// How a failed evaluation is written.
enum class Errors {
    first_message,     // "error: " and the first message
    first_with_hints,  // "error: " and the first message, each hint after " | "
    all_with_hints,    // "error:", then each message and its hints as " [hint]"
};

// The repr of the value, or "error: …" written as `errors` says; warnings go
// to `warnings` when given.
inline std::string eval_code(std::string_view text, Errors errors = Errors::first_message,
                             DiagnosticSink* warnings = nullptr) {
    eval::StandInHost host{"", "test.qrl", default_library()};
    DiagnosticSink own;
    DiagnosticSink& sink = warnings ? *warnings : own;
    auto result = eval::eval_string(process_routines(), host, sink, text, NodeSpan::detached(),
                                    EvalMode::code, Scope());
    if (result) return repr_value(*result).str();
    std::string out = "error:";
    switch (errors) {
        case Errors::first_message:
            out += " " + result.error().front().message.str();
            break;
        case Errors::first_with_hints:
            out += " " + result.error().front().message.str();
            for (const SharedString& hint : result.error().front().hints) out += " | " + hint.str();
            break;
        case Errors::all_with_hints:
            for (const Diagnostic& d : result.error()) {
                out += " " + d.message.str();
                for (const SharedString& hint : d.hints) out += " [" + hint.str() + "]";
            }
            break;
    }
    return out;
}

struct Case {
    const char* source;
    const char* expected;
};

inline void run_table(std::initializer_list<Case> cases, Errors errors = Errors::first_message) {
    for (const Case& c : cases)
        EXPECT_EQ(eval_code(c.source, errors), c.expected) << "source: " << c.source;
}

// The main file of these project files evaluated as a document.
inline DiagResult<Module> eval_files(std::map<std::string, std::string> files) {
    FilesHost host(std::move(files));
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto source = host.source(host.main_file());
    return eval::eval_source(process_routines(), host, trace, sink, route, *source);
}

}  // namespace quorel::source_test
