#pragma once
// Evaluates source text with the stand-in library and collects what came out.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/diag/sink.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel::eval::testing {

struct Outcome {
    std::string repr;  // empty on error
    std::vector<std::string> errors;
    std::vector<std::vector<std::string>> error_hints;
    std::vector<std::string> warnings;
    std::vector<std::vector<std::string>> warning_hints;
    DiagnosticList diagnostics;
};

inline std::vector<std::string> hints_of(const Diagnostic& d) {
    std::vector<std::string> out;
    for (const auto& h : d.hints) out.push_back(h.str());
    return out;
}

inline void collect(Outcome& out, const DiagnosticSink& sink) {
    for (const auto& w : sink.warnings()) {
        out.warnings.push_back(w.message.str());
        out.warning_hints.push_back(hints_of(w));
    }
}

template <class T>
void collect_errors(Outcome& out, const DiagResult<T>& result) {
    if (result) return;
    out.diagnostics = result.error();
    for (const auto& e : result.error()) {
        out.errors.push_back(e.message.str());
        out.error_hints.push_back(hints_of(e));
    }
}

// The text as a whole file (markup); the repr is that of the module's content.
inline Outcome eval_file(std::string_view text) {
    StandInHost host{std::string(text), "test.qrl"};
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto result = eval_source(routines(), host, trace, sink, route, host.main());
    Outcome out;
    if (result) out.repr = repr_value(Value(result->content())).str();
    collect_errors(out, result);
    collect(out, sink);
    return out;
}

// The text in code mode.
inline Outcome eval_code(std::string_view text) {
    StandInHost host{"", "test.qrl"};
    DiagnosticSink sink;
    auto result =
        eval_string(routines(), host, sink, text, NodeSpan::detached(), EvalMode::code, Scope());
    Outcome out;
    if (result) out.repr = repr_value(*result).str();
    collect_errors(out, result);
    collect(out, sink);
    return out;
}

// Runs `body` on a thread with a small stack, so that deep evaluation
// reaches the end of its stack quickly.
inline void run_on_small_stack(std::function<void()> body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto entry = [](void* p) -> void* {
        (*static_cast<std::function<void()>*>(p))();
        return nullptr;
    };
    pthread_create(&thread, &attr, entry, &body);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// One row of a source table: the repr of the result, or the first error.
struct Case {
    const char* source;
    const char* expected;
};

inline void run_table(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        Outcome out = eval_code(c.source);
        std::string got = out.errors.empty() ? out.repr : out.errors.front();
        EXPECT_EQ(got, c.expected) << "source: " << c.source;
    }
}

}  // namespace quorel::eval::testing
