// `plugin.transition` and the cast to a plugin function.
#include <utility>
#include <vector>

#include "foundations/plugin/plugin.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/func_scope.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

HintedMessageResult<Rc<PluginFunction>> cast_plugin_func(Value value) {
    Function function = QTRY(cast_to_function(std::move(value)));
    // The kind is tested before std::get below, which throws if repr holds another alternative.
    if (function.kind() != FunctionKind::plugin)
        return std::unexpected(hinted_message_from_text(SharedString("expected plugin function")));
    return std::get<Rc<PluginFunction>>(std::move(function.repr));
}

namespace {

// The argument cast of `func`: what the function cast takes (functions,
// types, symbols) is let through, so that its own error names the value.
struct PluginFuncCast {
    using Output = Rc<PluginFunction>;
    static bool can_cast(const Value& value) {
        return value.is<Function>() || value.is<Type>() || value.is<Symbol>();
    }
    static HintedMessageResult<Rc<PluginFunction>> cast_from_value(Value value) {
        return cast_plugin_func(std::move(value));
    }
};

const std::vector<ParameterInfo>& transition_params() {
    // The order and the name "func" match how transition_entry reads its arguments: the function
    // first, then the buffers. The list is built on the first call and then shared.
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "func",
                      .docs = "The plugin function to call.",
                      .input = AcceptedInput::of_type(NativeTypeId::function),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "arguments",
                      .docs = "The byte buffers to call the function with.",
                      .input = AcceptedInput::of_type(NativeTypeId::bytes),
                      .positional = true,
                      .variadic = true,
                      .required = true},
    };
    return params;
}

// Every argument is checked before the plugin runs: a transition is not
// memoised on a failure of the arguments.
DiagResult<Value> transition_entry(PassContext&, const Context&, Arguments& args) {
    // Copied up front because args is replaced below, while the span is still needed for the
    // emptied list and for a plugin error.
    const NodeSpan span = args.span;
    // Taken before the buffers, so for a call with f, a and b the function is f and the buffers
    // are a and b.
    Rc<PluginFunction> function = QTRY(expect_positional<PluginFuncCast>(args, "func"));
    std::vector<Bytes> buffers = QTRY(take_all_bytes_arguments(args));
    // Hands over what is left of the arguments for the final check and leaves args as an empty
    // list with the same span. This has to come before transition_plugin, which runs the export.
    QTRY(finish_arguments(std::exchange(args, Arguments::from_items(span, {}))));
    auto module = transition_plugin(*function, buffers);
    // The plugin's error is only text, so the call's span is attached here.
    if (!module) return error_at_span(span, std::move(module).error());
    return Value(std::move(*module));
}

// A compile-time constant, so it holds the address of transition_params rather than the vector
// itself, which is made at run time.
constexpr NativeFuncRecord transition_rec{
    .name = "transition",
    .title = "Transition",
    .docs =
        "Calls a plugin function that has side effects and returns a new module with plugin "
        "functions that are guaranteed to have observed the results of the mutable call.",
    .call = &transition_entry,
    .params = &transition_params,
    .returns = &returns_type<NativeTypeId::module>,
};

}  // namespace

// The record has static storage, so callers may keep the reference.
const NativeFuncRecord& plugin_transition_record() {
    return transition_rec;
}

}  // namespace quorel
