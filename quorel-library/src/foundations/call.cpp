#include "quorel/foundations/args.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/pass_context.hpp"

namespace quorel {

DiagResult<Value> call_function(const Function& function, PassContext& engine,
                                const Context& context, Arguments args) {
    switch (function.kind()) {
        case FunctionKind::native: {
            const NativeFuncRecord& record = *std::get<const NativeFuncRecord*>(function.repr);
            if (!record.call)
                return error_at_span(args.span, SharedString("this function cannot be called yet"));
            Value value = QTRY(record.call(engine, context, args));
            QTRY(finish_arguments(std::move(args)));
            return value;
        }
        case FunctionKind::element: {
            const ElementRecord& record = *std::get<const ElementRecord*>(function.repr);
            Content content = QTRY(record.construct(engine, args));
            QTRY(finish_arguments(std::move(args)));
            return Value(std::move(content));
        }
        case FunctionKind::closure: {
            const auto& closure = std::get<Rc<Closure>>(function.repr);
            if (!engine.routines || !engine.routines->eval_closure)
                throw_internal_error("call_function: no closure routine registered");
            return engine.routines->eval_closure(function, *closure, engine, context,
                                                 std::move(args));
        }
        case FunctionKind::plugin:
        case FunctionKind::with:
            break;
    }
    return error_at_span(args.span, SharedString("this function cannot be called yet"));
}

}  // namespace quorel
