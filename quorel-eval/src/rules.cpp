// Set rules: the target element's set routine turns the arguments into a
// style list, which then styles the rest of the block.
#include "evaluator.hpp"

#include "library_casts.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/element.hpp"

namespace quorel::eval {

DiagResult<Styles> eval_set_rule(EvalState& state, ast::SetRule rule) {
    if (auto condition = rule.condition()) {
        Value value = QTRY(eval_expression(state, *condition));
        bool on = QTRY(hinted_result_at_span(cast_bool(value), condition->span()));
        if (!on) return Styles{};
    }
    ast::Expression target_expr = rule.target();
    Value target = QTRY(eval_expression(state, target_expr));
    auto function = cast_to_function(std::move(target));
    if (!function) return hinted_error_at_span(target_expr.span(), std::move(function).error());
    if (function->kind() != FunctionKind::element)
        return error_at_span(target_expr.span(), SharedString("only element functions can be used in set rules"));
    const ElementRecord& record = *std::get<const ElementRecord*>(function->repr);
    Arguments args = QTRY(eval_args(state, rule.args()));
    if (args.span.is_detached()) args.span = rule.args().span();
    Styles styles = QTRY(record.set(state.engine, args));
    QTRY(finish_arguments(std::move(args)));
    return styles;
}

}  // namespace quorel::eval
