#pragma once
// Argument lists and a pass context for tests that call functions as the
// evaluator would.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/pass_context.hpp"

namespace quorel::testing {

// Argument k has its value at 10·k and its item at 10·k + 5 in file 1.
inline NodeSpan arg_value_span(std::size_t k) {
    return NodeSpan::from_range(syntax::FileId{1}, 10 * k, 10 * k + 1);
}
inline const NodeSpan kCallSpan = NodeSpan::from_range(syntax::FileId{1}, 900, 901);

struct Arg {
    std::optional<SharedString> name;
    Value value;
};
inline Arg pos(Value value) {
    return {std::nullopt, std::move(value)};
}
inline Arg named(std::string_view name, Value value) {
    return {SharedString(name), std::move(value)};
}
inline Arguments call_args(std::vector<Arg> args, NodeSpan span = kCallSpan) {
    SharedVector<ArgumentItem> items;
    for (std::size_t k = 0; k < args.size(); ++k)
        items.push_back({args[k].name, args[k].value, arg_value_span(k),
                         NodeSpan::from_range(syntax::FileId{1}, 10 * k + 5, 10 * k + 6)});
    return Arguments::from_items(span, std::move(items));
}

inline Function native(const NativeFuncRecord& record) {
    return Function{FunctionRepr(&record), NodeSpan::detached()};
}

// The first error's message, or "ok".
inline std::string first_error(const DiagResult<Value>& result) {
    if (result) return "ok";
    return result.error().empty() ? "(no diagnostics)" : result.error()[0].message.str();
}

struct TestPass {
    RoutineTable routines;
    DiagnosticSink sink;
    PassContext engine{.routines = &routines, .sink = &sink};
    Context context;

    DiagResult<Value> call(const Function& function, std::vector<Arg> args,
                           NodeSpan span = kCallSpan) {
        return call_function(function, engine, context, call_args(std::move(args), span));
    }
};

}  // namespace quorel::testing
