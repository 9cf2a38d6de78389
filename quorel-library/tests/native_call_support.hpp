#pragma once
// Shared helpers of the tests that call native records directly: argument
// lists with known spans, a compile host serving one source file and today's
// date, and a pass context over them.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/diag/sink.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/syntax/source_file.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::test {

// Argument k has its value at bytes 10k..10k+1 of file 1; the whole list at 900.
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

inline Arguments make_args(std::vector<Arg> args) {
    SharedVector<ArgumentItem> items;
    for (std::size_t k = 0; k < args.size(); ++k) {
        NodeSpan span = args[k].span.value_or(arg_span(k));
        items.push_back({args[k].name, args[k].value, span, span});
    }
    return Arguments::from_items(kCallSpan, std::move(items));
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
        if (it == sources.end()) return std::unexpected(FileLoadError{FileLoadError::AccessDenied{}});
        return it->second;
    }
    FileLoadResult<Bytes> file(FileId) const override { return std::unexpected(FileLoadError{FileLoadError::AccessDenied{}}); }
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

    // Runs the record's entry, then rejects what it left, as a call does.
    DiagResult<Value> call(const NativeFuncRecord& record, std::vector<Arg> args) {
        Arguments list = make_args(std::move(args));
        auto result = record.call(engine, context, list);
        if (!result) return result;
        auto rest = finish_arguments(std::move(list));
        if (!rest) return std::unexpected(std::move(rest).error());
        return result;
    }
};

// The first error's message, or "" on success.
inline std::string error_text(const DiagResult<Value>& result) {
    if (result) return "";
    return std::string(result.error()[0].message.view());
}

}  // namespace quorel::test
