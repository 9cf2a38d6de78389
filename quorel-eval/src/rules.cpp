// Set and show rules. A set rule's target element turns the arguments into a
// style list; a show rule pairs a selector with a transformation. Both then
// govern the rest of their block (see `content_after_rule`).
#include "evaluator.hpp"

#include "library_casts.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/foundations/style_recipe.hpp"
#include "quorel/foundations/symbol.hpp"

namespace quorel::eval {
namespace {

// Sorts the value by kind: none, symbols, strings and content are turned into fixed replacement
// content, while functions and types become a function to call on the match. Other kinds, such as
// an integer, fall through to a cast error.
HintedMessageResult<ShowTransform> cast_show_transformation(Value value) {
    switch (value.kind()) {
        case ValueKind::none:
        case ValueKind::symbol:
        case ValueKind::str:
        case ValueKind::content:
            return ShowTransform(display_value(std::move(value)));
        case ValueKind::function:
        case ValueKind::type:
            return ShowTransform(QTRY(cast_to_function(std::move(value))));
        default:
            break;
    }
    // The cases above move from `value` only on paths that return, so it is still whole here and
    // can be described in the error.
    AcceptedInput expected =
        union_of_accepted_inputs(AcceptedInput::of_type(NativeTypeId::content),
                                 AcceptedInput::of_type(NativeTypeId::function));
    return std::unexpected(describe_cast_error(expected, value));
}

// Looks for a property entry that belongs to the element named "block" and whose field is `above`
// or `below`; one of the two is enough. Field numbers are looked up by name through the element's
// own record, so the check does not depend on their order.
bool sets_block_spacing(const Styles& styles) {
    for (std::string_view field : {"above", "below"}) {
        for (const StyleEntry& entry : styles.entries) {
            const StyleProperty* property = entry.property();
            if (!property || !property->element || property->element->name != "block") continue;
            // An element without a lookup function yields no id, and the entry then counts as no
            // match.
            auto id = property->element->field_id_by_name
                          ? property->element->field_id_by_name(field)
                          : std::nullopt;
            if (id && *id == property->field) return true;
        }
    }
    return false;
}

// Warns only if the selector is an element selector for `par` and the transformation is a style
// list that sets block spacing. A null selector, meaning a rule without one, or a function
// transformation ends the check early. The rule itself is left as it is.
void warn_show_par_set_block(EvalState& state, const Selector* selector,
                             const ShowTransform& transform, NodeSpan span) {
    auto* elem = selector ? selector->get_if<ElemSelector>() : nullptr;
    auto* styles = std::get_if<Styles>(&transform);
    if (!elem || !elem->element || elem->element->name != "par" || !styles) return;
    if (!sets_block_spacing(*styles)) return;
    Diagnostic warning;
    warning.severity = Severity::warning;
    warning.span = span;
    warning.message = SharedString("`show par: set block(spacing: ..)` has no effect anymore");
    warning.hints.push_back(SharedString("write `set par(spacing: ..)` instead"));
    warning.hints.push_back(
        SharedString("this is specific to paragraphs as they are not considered blocks anymore"));
    state.warn(std::move(warning));
}

}  // namespace

DiagResult<Styles> eval_set_rule(EvalState& state, ast::SetRule rule) {
    if (auto condition = rule.condition()) {
        Value value = QTRY(eval_expression(state, *condition));
        bool on = QTRY(hinted_result_at_span(cast_bool(value), condition->span()));
        // Returning here means that neither the target nor the arguments of a switched-off rule
        // are evaluated, so they cannot raise errors. The empty list styles nothing.
        if (!on) return Styles{};
    }
    ast::Expression target_expr = rule.target();
    Value target = QTRY(eval_expression(state, target_expr));
    auto function = cast_to_function(std::move(target));
    if (!function) return hinted_error_at_span(target_expr.span(), std::move(function).error());
    // The cast also lets through functions that are no elements, such as closures. This check must
    // come before the `std::get` below, which throws if the function holds anything but an element
    // record.
    if (function->kind() != FunctionKind::element)
        return error_at_span(target_expr.span(),
                             SharedString("only element functions can be used in set rules"));
    const ElementRecord& record = *std::get<const ElementRecord*>(function->repr);
    Arguments args = QTRY(eval_args(state, rule.args()));
    // Gives arguments without a position the span of the argument list, so that errors about them
    // can point into the source.
    if (args.span.is_detached()) args.span = rule.args().span();
    Styles styles = QTRY(element_set_rule(record, state.engine, std::move(args)));
    styles_spanned(styles, rule.span());
    styles_liftable(styles);
    return styles;
}

// Evaluates the selector before the transformation, so if both are faulty the selector's error is
// the one returned. Leaving out the selector keeps `out.selector` empty, which
// `content_after_show_rule` reads as a rule for everything that follows.
DiagResult<ShowRuleValue> eval_show_rule(EvalState& state, ast::ShowRule rule) {
    ShowRuleValue out;
    out.span = rule.span();
    if (auto selector_expr = rule.selector()) {
        Value value = QTRY(eval_expression(state, *selector_expr));
        ShowRuleSelector cast = QTRY(hinted_result_at_span(
            cast_value_to_show_selector(std::move(value)), selector_expr->span()));
        out.selector = std::move(cast.selector);
    }
    ast::Expression transform_expr = rule.transform();
    // A set rule yields a style list, not a value, so it bypasses the cast below. If its own
    // condition is false, the transformation is an empty list.
    if (transform_expr.kind() == SyntaxKind::SetRule) {
        out.transform = QTRY(eval_set_rule(state, transform_expr.to<ast::SetRule>()));
    } else {
        Value value = QTRY(eval_expression(state, transform_expr));
        out.transform = QTRY(hinted_result_at_span(cast_show_transformation(std::move(value)),
                                                   transform_expr.span()));
    }
    warn_show_par_set_block(state, out.selector ? &*out.selector : nullptr, out.transform,
                            out.span);
    return out;
}

// Without a selector there is nothing to match later, so the transformation is applied at once to
// the whole rest. With a selector the rule is stored as a style around the rest.
DiagResult<Content> content_after_show_rule(EvalState& state, ShowRuleValue rule, Content rest) {
    if (!rule.selector) {
        ShowRule applied(std::nullopt, std::move(rule.transform), rule.span);
        return apply_show_transformation(applied, state.engine, state.context, std::move(rest));
    }
    // A styled rest takes the rule in front of its own list, so a run of
    // rules shares one element with the rule written first coming first.
    return content_with_styles(
        std::move(rest), styles_from_one(make_show_rule(std::move(rule.selector),
                                                        std::move(rule.transform), rule.span)));
}

}  // namespace quorel::eval
