#pragma once
// Calling native records the way the evaluator does, with argument lists
// whose spans tell the arguments apart.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/pass_context.hpp"

namespace quorel::testing {

// The value of argument k spans 10·k; the whole list 900.
inline NodeSpan arg_span(std::size_t k) {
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

inline Arguments arg_list(std::vector<Arg> args) {
    SharedVector<ArgumentItem> items;
    for (std::size_t k = 0; k < args.size(); ++k)
        items.push_back({args[k].name, args[k].value, arg_span(k), arg_span(k)});
    return Arguments::from_items(kCallSpan, std::move(items));
}

inline DiagResult<Value> call_native(const NativeFuncRecord& record, std::vector<Arg> args) {
    PassContext engine;
    Context context;
    return call_function(Function{FunctionRepr(&record), NodeSpan::detached()}, engine, context,
                         arg_list(std::move(args)));
}

// The record of that name in a scope built from records.
inline const NativeFuncRecord& method(const Scope& scope, std::string_view name) {
    const Binding* binding = scope.get(name);
    if (!binding) throw std::runtime_error("no method " + std::string(name));
    return *std::get<const NativeFuncRecord*>(binding->value.get<Function>().repr);
}

// The first error's message, or "" when the call succeeded.
inline std::string error_of(const DiagResult<Value>& result) {
    if (result) return "";
    return std::string(result.error()[0].message.view());
}

inline Value str(std::string_view text) {
    return Value(SharedString(text));
}
inline Value integer(int64_t n) {
    return Value(n);
}

}  // namespace quorel::testing
