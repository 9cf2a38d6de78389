// What one show rule does to one matched element.
#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_recipe.hpp"
#include "quorel/layout/diag_glue.hpp"

namespace quorel {

// A fixed content replaces the target outright, a function is called with the target as its
// argument, and styles are wrapped around the target, which stays in place.
DiagResult<Content> apply_show_transformation(const ShowRule& rule, PassContext& engine,
                                              const Context& context, Content target) {
    Content result;
    if (const Content* fixed = std::get_if<Content>(&rule.transform)) {
        result = *fixed;
    } else if (const Function* function = std::get_if<Function>(&rule.transform)) {
        // The span and name are read here because target is moved into the arguments below, while
        // the trace still needs both after the call.
        NodeSpan span = target.span();
        SharedString name(target.element().name);
        Arguments args = arguments_from_values(function->span, Value(std::move(target)));
        DiagResult<Value> value = call_function(*function, engine, context, std::move(args));
        if (rule.selector && engine.host)
            value =
                add_trace(std::move(value), *engine.host, TraceEntry{TraceKind::show, name}, span);
        result = display_value(QTRY(std::move(value)));
    } else {
        result = content_with_styles(std::move(target), std::get<Styles>(rule.transform));
    }
    // Only a result without a span takes the rule's; content that already has a position keeps it.
    if (result.span().is_detached()) result.set_span(rule.span);
    return result;
}

// Success passes through; a failure goes to the sink and empty content stands in for it, so the
// caller can carry on.
Content delay_show_result(PassContext& engine, DiagResult<Content> result) {
    if (result) return std::move(*result);
    if (!engine.sink) throw_internal_error("delay_show_result: no sink to delay into");
    engine.sink->delay(std::move(result).error());
    return empty_content();
}

}  // namespace quorel
