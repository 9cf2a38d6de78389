#pragma once
// What the tests that call functions need: argument lists whose spans tell
// the arguments apart, a compile host serving a few sources and today's date,
// and a pass context over them.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/diag/sink.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/syntax/source_file.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::testing {

// Argument k has its value (and its item) at bytes 10k..10k+1 of file 1; the
// whole list at 900.
inline NodeSpan arg_span(std::size_t k) {
    return NodeSpan::from_range(syntax::FileId{1}, 10 * k, 10 * k + 1);
}
inline const NodeSpan kCallSpan = NodeSpan::from_range(syntax::FileId{1}, 900, 901);

struct Arg {
    std::optional<SharedString> name;
    Value value;
    std::optional<NodeSpan> span;
    Arg(Value v) : value(std::move(v)) {}  // NOLINT: positional by default
    Arg(std::string_view n, Value v) : name(SharedString(n)), value(std::move(v)) {}
};
inline Arg pos(Value value) {
    return Arg(std::move(value));
}
inline Arg named(std::string_view name, Value value) {
    return Arg(name, std::move(value));
}

inline Arguments call_args(std::vector<Arg> args, NodeSpan span = kCallSpan) {
    SharedVector<ArgumentItem> items;
    for (std::size_t k = 0; k < args.size(); ++k) {
        NodeSpan at = args[k].span.value_or(arg_span(k));
        items.push_back({args[k].name, args[k].value, at, at});
    }
    return Arguments::from_items(span, std::move(items));
}

inline Function native(const NativeFuncRecord& record) {
    return Function{FunctionRepr(&record), NodeSpan::detached()};
}

class TestHost : public CompileHost {
  public:
    std::map<uint16_t, syntax::SourceFile> sources;
    std::optional<HostDate> date;
    mutable std::optional<std::optional<int64_t>> asked_offset;

    const StandardLibrary& library() const override {
        throw_internal_error("test host: no library");
    }
    FileId main_file() const override { return syntax::FileId{1}; }
    FileLoadResult<syntax::SourceFile> source(FileId id) const override {
        auto it = sources.find(id.value);
        if (it == sources.end())
            return std::unexpected(FileLoadError{FileLoadError::AccessDenied{}});
        return it->second;
    }
    FileLoadResult<Bytes> file(FileId) const override {
        return std::unexpected(FileLoadError{FileLoadError::AccessDenied{}});
    }
    std::optional<HostDate> today(std::optional<int64_t> offset) const override {
        asked_offset = offset;
        return date;
    }
};

struct Harness {
    TestHost host;
    DiagnosticSink sink;
    RoutineTable routines;
    PassContext engine{.routines = &routines, .host = &host, .sink = &sink};
    Context context;

    DiagResult<Value> call(const Function& function, std::vector<Arg> args,
                           NodeSpan span = kCallSpan) {
        return call_function(function, engine, context, call_args(std::move(args), span));
    }
    DiagResult<Value> call(const NativeFuncRecord& record, std::vector<Arg> args) {
        return call(native(record), std::move(args));
    }
};

inline DiagResult<Value> call_native(const NativeFuncRecord& record, std::vector<Arg> args) {
    Harness harness;
    return harness.call(record, std::move(args));
}

// The record of that name in a scope built from records.
inline const NativeFuncRecord& method(const Scope& scope, std::string_view name) {
    const Binding* binding = scope.get(name);
    if (!binding) throw std::runtime_error("no method " + std::string(name));
    return *std::get<const NativeFuncRecord*>(binding->value.get<Function>().repr);
}

// The first error's message, or "" on success.
inline std::string error_text(const DiagResult<Value>& result) {
    if (result) return "";
    return result.error().empty() ? "(no diagnostics)" : result.error()[0].message.str();
}
// The same with "ok" on success, for tables that list outcomes.
inline std::string first_error(const DiagResult<Value>& result) {
    return result ? "ok" : error_text(result);
}

inline Value str(std::string_view text) {
    return Value(SharedString(text));
}
inline Value integer(int64_t n) {
    return Value(n);
}

}  // namespace quorel::testing
