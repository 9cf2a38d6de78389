// Conditionals, loops and the jumps, which only record a pending event.
#include <string>

#include "evaluator.hpp"
#include "ops_seam.hpp"

#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/str.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::eval {
namespace {

// At most this many runs of a `while` body.
constexpr std::size_t kMaxWhileIterations = 10000;

// With timing off, the guard is a default one and neither the name nor the span is handed on.
// Callers keep it in a local, so the region also covers their early error returns.
TimedRegion::Guard timed(std::string_view name, NodeSpan span) {
    if (!timing_enabled()) return TimedRegion::Guard();
    return TimedRegion::enter(name, span.bits);
}

// Only a pending return is marked; a break or continue passes through untouched. `if x { return 1
// }` first records the return with `conditional` false, and eval_conditional turns it to true on
// the way out.
void mark_conditional(EvalState& state) {
    if (state.flow && state.flow->kind == FlowEvent::Kind::return_) state.flow->conditional = true;
}

// An error from evaluating the expression passes through as it is; only a failed cast to bool gets
// the span of the condition.
DiagResult<bool> eval_condition(EvalState& state, ast::Expression condition) {
    Value value = QTRY(eval_expression(state, condition));
    return hinted_result_at_span(cast_bool(value), condition.span());
}

// Handles the event a loop body left: true when the loop must end.
bool loop_should_end(EvalState& state) {
    if (!state.flow) return false;
    switch (state.flow->kind) {
        case FlowEvent::Kind::break_:
            // Break and continue are used up by the innermost loop, so an enclosing loop never
            // sees them.
            state.flow.reset();
            return true;
        case FlowEvent::Kind::continue_:
            state.flow.reset();
            return false;
        case FlowEvent::Kind::return_:
            // A return stays pending, so each enclosing loop ends in its turn as well.
            return true;
    }
    return false;
}

// Runs at the normal end of a loop. The event set aside on entry came first, so it wins over a
// return the body left. Marking comes last so that it applies to whichever event is now pending.
void leave_loop(EvalState& state, std::optional<FlowEvent> saved) {
    if (saved) state.flow = std::move(saved);
    mark_conditional(state);
}

// The loop's pattern with redundant parentheses taken off: `(c)` binds like `c`.
ast::BindingPattern unwrap_pattern(ast::BindingPattern pattern) {
    while (pattern.kind() == ast::BindingPattern::Kind::Parenthesized)
        pattern = pattern.parenthesized()->pattern();
    return pattern;
}

}  // namespace

// Turns an event nobody consumed into an error at the jump itself. check_flow calls it when an
// event is still pending after a whole source or string has been evaluated.
Diagnostic FlowEvent::forbidden() const {
    Diagnostic error;
    error.span = span;
    switch (kind) {
        case Kind::break_:
            error.message = SharedString("cannot break outside of loop");
            break;
        case Kind::continue_:
            error.message = SharedString("cannot continue outside of loop");
            break;
        case Kind::return_:
            error.message = SharedString("cannot return outside of function");
            break;
    }
    return error;
}

Value eval_loop_break(EvalState& state, ast::LoopBreak node) {
    // The first event wins: a jump evaluated while another is pending changes nothing. Evaluation
    // itself continues until something looks at `state.flow`, as loop_should_end does after a
    // body.
    if (!state.flow)
        state.flow = FlowEvent{FlowEvent::Kind::break_, node.span(), std::nullopt, false};
    return Value(NoneValue{});
}

Value eval_loop_continue(EvalState& state, ast::LoopContinue node) {
    if (!state.flow)
        state.flow = FlowEvent{FlowEvent::Kind::continue_, node.span(), std::nullopt, false};
    return Value(NoneValue{});
}

DiagResult<Value> eval_func_return(EvalState& state, ast::FuncReturn node) {
    std::optional<Value> value;
    // The value is evaluated before the event is recorded, so a jump inside that expression takes
    // precedence over this return. A bare `return` leaves the optional empty, which differs from
    // `return none`, where it holds a none value.
    if (auto body = node.body()) value = QTRY(eval_expression(state, *body));
    if (!state.flow)
        state.flow = FlowEvent{FlowEvent::Kind::return_, node.span(), std::move(value), false};
    return Value(NoneValue{});
}

DiagResult<Value> eval_conditional(EvalState& state, ast::Conditional node) {
    bool condition = QTRY(eval_condition(state, node.condition()));
    Value output = NoneValue{};
    if (condition) {
        output = QTRY(eval_expression(state, node.if_body()));
    } else if (auto else_body = node.else_body()) {
        output = QTRY(eval_expression(state, *else_body));
    }
    // Done whichever branch ran, and also when none did. An error skips it, as QTRY has returned
    // by then.
    mark_conditional(state);
    return output;
}

DiagResult<Value> eval_while_loop(EvalState& state, ast::WhileLoop node) {
    auto timing = timed("while loop", node.span());
    // An event may already be pending when the loop starts. It is set aside because
    // loop_should_end would otherwise take it for one raised by the body and stop after the first
    // run.
    std::optional<FlowEvent> saved = std::exchange(state.flow, std::nullopt);
    Value output = NoneValue{};
    // `i` counts finished runs of the body. Runs 0 to 9999 are allowed; the error comes only if
    // the condition still holds at i = 10000, so a loop that ends after exactly 10000 runs is
    // fine.
    for (std::size_t i = 0;; ++i) {
        if (!QTRY(eval_condition(state, node.condition()))) break;
        if (i == 0) {
            // Tested once, after the condition has come out true, so `while false` is not
            // reported. A break or return anywhere in the body lifts the error and leaves the
            // iteration limit as the only bound.
            if (is_invariant(node.condition().node()) && !can_diverge(node.body().node()))
                return error_at_span(node.condition().span(),
                                     SharedString("condition is always true"));
        } else if (i >= kMaxWhileIterations) {
            return error_at_span(node.span(), SharedString("loop seems to be infinite"));
        }
        Value value = QTRY(eval_expression(state, node.body()));
        // Joining comes before the event check, so the run that hits a break still contributes the
        // value it produced.
        auto joined = ops::join(std::move(output), std::move(value));
        if (!joined) return error_at_span(node.body().span(), std::move(joined).error());
        output = std::move(*joined);
        if (loop_should_end(state)) break;
    }
    leave_loop(state, std::move(saved));
    return output;
}

DiagResult<Value> eval_for_loop(EvalState& state, ast::ForLoop node) {
    auto timing = timed("for loop", node.span());
    std::optional<FlowEvent> saved = std::exchange(state.flow, std::nullopt);
    Value output = NoneValue{};
    Value iterable = QTRY(eval_expression(state, node.iterable()));
    ast::BindingPattern pattern = unwrap_pattern(node.pattern());

    // Each kind of iterable is first turned into one list, so the loop below need not know where
    // its items came from.
    SharedVector<Value> items;
    switch (iterable.kind()) {
        case ValueKind::array:
            items = iterable.get<Array>().items();
            break;
        case ValueKind::dictionary: {
            const Dictionary& dict = iterable.get<Dictionary>();
            auto keys = dictionary_key_span(dict);
            auto values = dictionary_value_span(dict);
            // Keys and values run in parallel by index. Each entry becomes a two-item array, which
            // a pattern such as `(k, v)` can take apart.
            for (std::size_t i = 0; i < keys.size(); ++i)
                items.push_back(Value(array_from_pair(Value(keys[i]), values[i])));
            break;
        }
        case ValueKind::str:
        case ValueKind::bytes: {
            // Tested on the unwrapped pattern and before any item is made, so the error appears
            // even for an empty string.
            if (pattern.kind() == ast::BindingPattern::Kind::Destructuring)
                return error_at_span(pattern.span(),
                                     SharedString("cannot destructure values of " +
                                                  std::string(value_type(iterable).long_name)));
            if (iterable.is<SharedString>()) {
                items = string_clusters(iterable.get<SharedString>().view()).items();
            } else {
                // Each byte becomes an integer from 0 to 255.
                for (uint8_t byte : bytes_data(iterable.get<Bytes>()))
                    items.push_back(Value(int64_t(byte)));
            }
            break;
        }
        default:
            return error_at_span(
                node.iterable().span(),
                SharedString("cannot loop over " + std::string(value_type(iterable).long_name)));
    }

    // One scope serves all items. Each way out from here on has to call scopes_exit, or the loop's
    // bindings would stay on the stack.
    scopes_enter(state.scopes);
    for (const Value& item : items) {
        auto bound = destructure(state, pattern, item);
        if (!bound) {
            scopes_exit(state.scopes);
            return std::unexpected(std::move(bound).error());
        }
        // No QTRY here: it would return without leaving the scope.
        auto value = eval_expression(state, node.body());
        if (!value) {
            scopes_exit(state.scopes);
            return value;
        }
        auto joined = ops::join(std::move(output), std::move(*value));
        if (!joined) {
            scopes_exit(state.scopes);
            return error_at_span(node.body().span(), std::move(joined).error());
        }
        output = std::move(*joined);
        if (loop_should_end(state)) break;
    }
    scopes_exit(state.scopes);
    leave_loop(state, std::move(saved));
    return output;
}

// Judges by syntax alone: an expression is invariant when no identifier counts in it. `1 < 2` is,
// `x < 2` is not.
bool is_invariant(const SyntaxNode& node) {
    switch (node.kind()) {
        case SyntaxKind::Ident:
        case SyntaxKind::MathIdent:
            return false;
        case SyntaxKind::FieldAccess:
            // Only the target counts, not the name of the field.
            return is_invariant(ast::FieldAccess(node).target().node());
        case SyntaxKind::FuncCall: {
            ast::FuncCall call(node);
            return is_invariant(call.callee().node()) && is_invariant(call.args().node());
        }
        default:
            for (const SyntaxNode& kid : node.children())
                if (!is_invariant(kid)) return false;
            return true;
    }
}

// Searches the whole subtree, nested loops and functions included, so it may answer true for a
// jump that would not end this loop. That only withholds the early error in eval_while_loop.
bool can_diverge(const SyntaxNode& node) {
    if (node.kind() == SyntaxKind::Break || node.kind() == SyntaxKind::Return) return true;
    for (const SyntaxNode& kid : node.children())
        if (can_diverge(kid)) return true;
    return false;
}

}  // namespace quorel::eval
