/*
 * Runs a callable value and finds the scope of names that belongs to a value. call_function opens
 * a timing region and passes on to dispatch, which chooses a path by function kind. Native,
 * element and plugin calls take what they need from the arguments first, and finish_arguments then
 * judges the rest; closures get the arguments whole, through a routine registered on the engine.
 * Wrapped functions are flattened in dispatch and sent through call_function again. The scope
 * lookups return borrowed pointers, with null meaning that there is no scope.
 */
#include <optional>
#include <vector>

#include "foundations/plugin/plugin.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/func_scope.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/type_scopes.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel {

namespace {

// The static local lives until the program ends, so function_scope can hand out its address.
const Scope& no_members() {
    static const Scope scope;
    return scope;
}

// A function value that lacks its record or body ends in an internal error; failures of the call
// itself come back in the DiagResult.
DiagResult<Value> dispatch(const Function& function, PassContext& engine, const Context& context,
                           Arguments args) {
    switch (function.kind()) {
        case FunctionKind::native: {
            const NativeFuncRecord* record = std::get<const NativeFuncRecord*>(function.repr);
            if (!record) throw_internal_error("call_function: a native function without record");
            if (!record->call)
                return error_at_span(args.span, SharedString("this function cannot be called yet"));
            // The callee has to run before finish_arguments, since only then are the arguments it
            // wanted gone from args. If the callee fails, QTRY returns its error and leftovers are
            // not looked at.
            Value value = QTRY(record->call(engine, context, args));
            QTRY(finish_arguments(std::move(args)));
            return value;
        }
        case FunctionKind::element: {
            const ElementRecord* record = std::get<const ElementRecord*>(function.repr);
            if (!record || !record->construct)
                throw_internal_error("call_function: an element function without construct entry");
            Content content = QTRY(record->construct(engine, args));
            QTRY(finish_arguments(std::move(args)));
            return Value(std::move(content));
        }
        case FunctionKind::closure: {
            const auto& closure = std::get<Rc<Closure>>(function.repr);
            if (!closure) throw_internal_error("call_function: a closure value without its body");
            // Both the table and its entry are checked, because evaluation of closure bodies is
            // reached only through this pointer.
            if (!engine.routines || !engine.routines->eval_closure)
                throw_internal_error("call_function: no closure routine registered");
            return engine.routines->eval_closure(function, *closure, engine, context,
                                                 std::move(args));
        }
        case FunctionKind::plugin: {
            const auto& plugin = std::get<Rc<PluginFunction>>(function.repr);
            if (!plugin) throw_internal_error("call_function: a plugin function without its body");
            // Every buffer is checked before the plugin runs; what is left
            // over is refused only after it ran.
            NodeSpan span = args.span;
            std::vector<Bytes> buffers = QTRY(take_all_bytes_arguments(args));
            auto output = call_plugin(*plugin, buffers);
            // The plugin's error is only a message, so the span saved from the call gives it a
            // place in the document.
            if (!output) return error_at_span(span, std::move(output).error());
            QTRY(finish_arguments(std::move(args)));
            return Value(std::move(*output));
        }
        case FunctionKind::with: {
            // The wrappers are taken off in a loop (a document can stack more
            // of them than recursion could follow) and their arguments joined
            // once: the innermost wrapper's first, the call's own last.
            std::vector<const FunctionWith*> wrappers;
            const Function* current = &function;
            NodeSpan span = args.span;
            std::size_t count = args.items().size();
            while (current->kind() == FunctionKind::with) {
                const auto& with = std::get<Rc<FunctionWith>>(current->repr);
                if (!with) throw_internal_error("call_function: a with function without its body");
                // The first attached span wins: the call's own, then those of the wrappers from
                // the outside in.
                if (span.is_detached()) span = with->inner.span;
                count += with->items.size();
                wrappers.push_back(with.get());
                current = &with->inner;
            }
            // For f.with(1).with(2) called with 3, count is 1 + 1 + 1 = 3. The wrappers were
            // collected as (2), (1), so the reverse walk yields 1, 2 and then the call's 3.
            auto items = SharedVector<ArgumentItem>::with_capacity(count);
            for (auto it = wrappers.rbegin(); it != wrappers.rend(); ++it)
                for (const ArgumentItem& item : (*it)->items) items.push_back(item);
            // Items are moved only when no one else shares the buffer; otherwise they are copied,
            // so that the other holder keeps its items.
            if (args.items().is_unique()) {
                for (ArgumentItem& item : args.items_mut().make_mut())
                    items.push_back(std::move(item));
            } else {
                for (const ArgumentItem& item : args.items()) items.push_back(item);
            }
            // current is no longer a with function here, so this goes only one level deeper
            // however many wrappers there were.
            return call_function(*current, engine, context,
                                 Arguments::from_items(span, std::move(items)));
        }
    }
    throw_internal_error("call_function: invalid function kind");
}

}  // namespace

// The region object lives until the return, so it times the whole dispatch. It carries the span of
// the function, not that of the call.
DiagResult<Value> call_function(const Function& function, PassContext& engine,
                                const Context& context, Arguments args) {
    TimingScope region("func call", function.span.bits);
    return dispatch(function, engine, context, std::move(args));
}

// Joins a single wrapper layer: stored items (1, 2) and a call with (3) give (1, 2, 3). The call's
// items are moved or copied by the same sharing test as in dispatch.
Arguments merge_with_arguments(const FunctionWith& with, Arguments call, NodeSpan inner_span) {
    auto items = SharedVector<ArgumentItem>::with_capacity(with.items.size() + call.items().size());
    for (const ArgumentItem& item : with.items) items.push_back(item);
    if (call.items().is_unique()) {
        for (ArgumentItem& item : call.items_mut().make_mut()) items.push_back(std::move(item));
    } else {
        for (const ArgumentItem& item : call.items()) items.push_back(item);
    }
    NodeSpan span = call.span.is_detached() ? inner_span : call.span;
    return Arguments::from_items(span, std::move(items));
}

// Works on the caller's args in place, so whatever it does not take is still there for
// finish_arguments.
DiagResult<std::vector<Bytes>> take_all_bytes_arguments(Arguments& args) {
    return take_all_positional<ExactKind<Bytes>>(args);
}

// Wrappers are looked through, so a with function shows the scope of the function inside it. A
// missing body or record gives null here, where dispatch would raise an internal error.
const Scope* function_scope(const Function& function) {
    const Function* current = &function;
    while (current->kind() == FunctionKind::with) {
        const auto& with = std::get<Rc<FunctionWith>>(current->repr);
        if (!with) return nullptr;
        current = &with->inner;
    }
    switch (current->kind()) {
        case FunctionKind::native: {
            const NativeFuncRecord* record = std::get<const NativeFuncRecord*>(current->repr);
            if (!record) return nullptr;
            // A native function without a scope entry gets the empty scope instead of null, which
            // keeps "has no members" apart from "has no scope".
            return record->scope ? &record->scope() : &no_members();
        }
        case FunctionKind::element: {
            const ElementRecord* record = std::get<const ElementRecord*>(current->repr);
            return record ? &element_scope(*record) : nullptr;
        }
        case FunctionKind::closure:
        case FunctionKind::plugin:
        case FunctionKind::with:
            return nullptr;
    }
    return nullptr;
}

// A module without a body and a value of any kind not tested here both give null, so callers must
// check before use.
const Scope* value_scope(const Value& value) {
    if (const auto* module = value.get_if<Module>())
        return module->body ? &module->scope() : nullptr;
    if (const auto* type = value.get_if<Type>()) return &type_scope(*type);
    if (const auto* function = value.get_if<Function>()) return function_scope(*function);
    return nullptr;
}

}  // namespace quorel
