// The expression dispatch and the code-mode expressions: literals,
// identifiers, collections, operators, field access and code streams.
#include <cmath>
#include <string>

#include "evaluator.hpp"
#include "ops_seam.hpp"
#include "quorel/utils/stack_growth.hpp"

#include "library_casts.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/type_scopes.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/value_conversions.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel::eval {

// Evaluates a parsed expression by recursion: eval_expression wraps dispatch, which picks a helper
// by syntax kind, and the helpers evaluate their operands through eval_expression again. Blocks
// run through eval_code, which pulls expressions from a CodeStream and joins their values into
// one. EvalState carries what the steps share: the scopes that blocks enter and leave, the pending
// flow event that cuts a block short, and the sink for warnings. Failures travel back as results:
// code that knows no position returns a hinted message, and a caller holding the syntax node
// attaches the span.
void warn_if_deprecated(DiagnosticSink* sink, const Binding& binding, NodeSpan span) {
    if (!binding.deprecation || !sink) return;
    std::optional<std::string_view> until;
    if (binding.deprecation->until) until = binding.deprecation->until->view();
    deprecation_warning(*sink, span, binding.deprecation->message.view(), until);
}

namespace {

using ast::BinaryOperator;
using ast::UnaryOperator;

// Builds one error with two hints. eval_field_access returns it in place of the plain
// missing-field error when a field can be read from styles but no styles are in force.
std::unexpected<DiagnosticList> context_error(NodeSpan span) {
    return hinted_error_at_span(
        span, HintedMessage{SharedString("can only be used when context is known"),
                            SharedString("try wrapping this in a `context` expression"),
                            SharedString("the `context` expression should wrap everything that "
                                         "depends on this function")});
}

// Maps the number and its unit to the value type that the unit implies, so 2em becomes a length,
// 90deg an angle, 1fr a fraction and 50% a ratio.
Value eval_numeric(ast::Numeric node) {
    auto [n, unit] = ast::numeric_value(node);
    switch (unit) {
        case ast::NumericUnit::Pt:
            return Value(Length::pt(n));
        case ast::NumericUnit::Mm:
            return Value(Length::mm(n));
        case ast::NumericUnit::Cm:
            return Value(Length::cm(n));
        case ast::NumericUnit::In:
            return Value(Length::inches(n));
        case ast::NumericUnit::Em:
            return Value(Length::ems(n));
        case ast::NumericUnit::Rad:
            return Value(Angle::rad(n));
        case ast::NumericUnit::Deg:
            return Value(Angle::deg(n));
        case ast::NumericUnit::Fr:
            return Value(Fraction::from(n));
        case ast::NumericUnit::Percent:
            return Value(Ratio::percent(n));
    }
    // The switch handles each unit by returning and has no default, so this line is reached only
    // by a unit outside the listed ones, which yields none.
    return Value(NoneValue{});
}

DiagResult<Value> eval_ident(EvalState& state, std::string_view name, NodeSpan span) {
    auto found = scopes_get(state.scopes, name);
    // The lookup is recorded before its result is checked, so names that fail to resolve are
    // recorded as well.
    if (state.names) record_code_name(state, name, found);
    if (!found) return hinted_error_at_span(span, std::move(found).error());
    // The lookup result holds a pointer to the binding, hence the double dereference; it may be
    // taken only after the error check above.
    const Binding& binding = **found;
    warn_if_deprecated(state.engine.sink, binding, span);
    return binding.value;
}

// Evaluates the entries from left to right into one flat list. With the entries 1, ..none, ..(2,
// 3) the result is (1, 2, 3). The first entry that fails ends the evaluation.
DiagResult<Value> eval_array(EvalState& state, ast::Array node) {
    SharedVector<Value> items;
    for (ast::ArrayEntry entry : node.items()) {
        if (auto positional = entry.positional()) {
            items.push_back(QTRY(eval_expression(state, *positional)));
            continue;
        }
        // An entry that is not positional is taken to be a spread, so this dereference relies on
        // there being no third form of entry.
        ast::Spread spread = *entry.spread();
        Value value = QTRY(eval_expression(state, spread.expr()));
        // Spreading none adds nothing and is not an error, so a spread expression may yield none
        // where it has no items to give.
        if (value.is<NoneValue>()) continue;
        if (auto* array = value.get_if<Array>()) {
            items.extend(array->items().as_span());
            continue;
        }
        return error_at_span(
            spread.span(), SharedString("cannot spread " +
                                        std::string(value_type(value).long_name) + " into array"));
    }
    return Value(Array::from_items(std::move(items)));
}

// Builds the dictionary in source order. Keys that are not strings are gathered so that several
// can be reported together, while a key or value expression that fails to evaluate, or a bad
// spread, returns at once without the key errors gathered so far.
DiagResult<Value> eval_dict(EvalState& state, ast::Dict node) {
    Dictionary dict = dictionary_new();
    DiagnosticList key_errors;
    for (ast::DictItem item : node.items()) {
        switch (item.kind()) {
            case ast::DictItem::Kind::Named: {
                ast::Named named = *item.named();
                Value value = QTRY(eval_expression(state, named.expr()));
                dictionary_insert(dict, named.name().text(), std::move(value));
                break;
            }
            case ast::DictItem::Kind::Keyed: {
                ast::Keyed keyed = *item.keyed();
                // The key is evaluated before its value, so side effects and errors of the key
                // come first.
                Value key = QTRY(eval_expression(state, keyed.key()));
                SharedString text;
                auto cast = cast_value_to_str(std::move(key));
                if (cast) {
                    text = std::move(*cast);
                } else {
                    // The error points at the key expression alone, not at the whole pair. The
                    // loop goes on, so the value is still evaluated and its own errors can
                    // surface.
                    auto error = hinted_error_at_span(keyed.key().span(), std::move(cast).error());
                    for (const Diagnostic& d : error.error()) key_errors.push_back(d);
                }
                Value value = QTRY(eval_expression(state, keyed.expr()));
                // After a failed cast this still inserts under the untouched default text. That
                // entry never reaches a caller, because key_errors is then non-empty and the
                // dictionary is dropped at the end.
                dictionary_insert(dict, std::move(text), std::move(value));
                break;
            }
            case ast::DictItem::Kind::Spread: {
                ast::Spread spread = *item.spread();
                Value value = QTRY(eval_expression(state, spread.expr()));
                if (value.is<NoneValue>()) break;
                if (auto* other = value.get_if<Dictionary>()) {
                    // Entries of the other dictionary are merged at this point of the order, after
                    // the items before the spread and ahead of those that follow it.
                    dictionary_extend(dict, *other);
                    break;
                }
                return error_at_span(
                    spread.span(),
                    SharedString("cannot spread " + std::string(value_type(value).long_name) +
                                 " into dictionary"));
            }
        }
    }
    if (!key_errors.empty()) return std::unexpected(std::move(key_errors));
    return Value(std::move(dict));
}

// The operand is evaluated first, then the operator is applied. An operator error is placed on the
// whole unary node, while an error inside the operand keeps the span it was given there.
DiagResult<Value> eval_unary(EvalState& state, ast::Unary node) {
    Value value = QTRY(eval_expression(state, node.expr()));
    HintedMessageResult<Value> result;
    switch (node.op()) {
        case UnaryOperator::Pos:
            result = ops::pos(std::move(value));
            break;
        case UnaryOperator::Neg:
            result = ops::neg(std::move(value));
            break;
        case UnaryOperator::Not:
            result = ops::not_(std::move(value));
            break;
    }
    return hinted_result_at_span(std::move(result), node.span());
}

// Applies an operator to two operands that are already evaluated, so nothing is short-circuited
// here; eval_binary does that beforehand. The returned error has no span, which the caller adds.
HintedMessageResult<Value> apply_op(BinaryOperator op, Value a, Value b) {
    switch (op) {
        case BinaryOperator::Add:
            return ops::add(std::move(a), std::move(b));
        case BinaryOperator::Sub:
            return ops::sub(std::move(a), std::move(b));
        case BinaryOperator::Mul:
            return ops::mul(std::move(a), std::move(b));
        case BinaryOperator::Div:
            return ops::div(std::move(a), std::move(b));
        case BinaryOperator::And:
            return ops::and_(std::move(a), std::move(b));
        case BinaryOperator::Or:
            return ops::or_(std::move(a), std::move(b));
        case BinaryOperator::Eq:
            return ops::eq(std::move(a), std::move(b));
        case BinaryOperator::Neq:
            return ops::neq(std::move(a), std::move(b));
        case BinaryOperator::Lt:
            return ops::lt(std::move(a), std::move(b));
        case BinaryOperator::Leq:
            return ops::leq(std::move(a), std::move(b));
        case BinaryOperator::Gt:
            return ops::gt(std::move(a), std::move(b));
        case BinaryOperator::Geq:
            return ops::geq(std::move(a), std::move(b));
        case BinaryOperator::In:
            return ops::in(std::move(a), std::move(b));
        case BinaryOperator::NotIn:
            return ops::not_in(std::move(a), std::move(b));
        default:
            // eval_binary sends the five assignment operators to eval_assignment before it calls
            // this function, so getting here means that a caller broke that rule.
            throw_internal_error("apply_op: assignment operator");
    }
}

// Evaluates left before right, and skips the right operand when the left one already decides an
// `and` or `or`.
DiagResult<Value> eval_binary(EvalState& state, ast::Binary node) {
    BinaryOperator op = node.op();
    switch (op) {
        case BinaryOperator::Assign:
        case BinaryOperator::AddAssign:
        case BinaryOperator::SubAssign:
        case BinaryOperator::MulAssign:
        case BinaryOperator::DivAssign:
            // Assignments leave before the left side is evaluated: eval_assignment gets the
            // untouched node, since the left side names a target to write and not a value to read.
            return eval_assignment(state, node);
        default:
            break;
    }
    Value left = QTRY(eval_expression(state, node.lhs()));
    // `false and x` gives false without evaluating x, and the next line does the same for `true or
    // x`. Any other left value, including one that is not a boolean, goes on to evaluate the right
    // side and is then judged by the operator itself.
    if (op == BinaryOperator::And && ops::equal(left, Value(false))) return left;
    if (op == BinaryOperator::Or && ops::equal(left, Value(true))) return left;
    Value right = QTRY(eval_expression(state, node.rhs()));
    return hinted_result_at_span(apply_op(op, std::move(left), std::move(right)), node.span());
}

// Tries the ordinary fields of the value first and falls back to the styles only for element
// functions. A member in an element's scope therefore wins over a style field of the same name.
DiagResult<Value> eval_field_access(EvalState& state, ast::FieldAccess node) {
    Value target = QTRY(eval_expression(state, node.target()));
    ast::Ident field = node.field();
    auto found = value_field(target, field.text().view(), state.engine.sink, field.span());
    if (found) return std::move(*found);
    // The ordinary error is kept ready here, because it is still the right answer if the style
    // lookup below finds nothing.
    auto error = hinted_error_at_span(field.span(), std::move(found).error());
    // An element function's field reads the styles in force.
    if (auto* function = target.get_if<Function>();
        function && function->kind() == FunctionKind::element) {
        const ElementRecord& record = *std::get<const ElementRecord*>(function->repr);
        // The id is checked against the size of the field table as well as for presence, so an id
        // beyond the table is treated as not found and never used as an index.
        if (auto id = record.field_id_by_name(field.text().view());
            id && *id < record.fields.size()) {
            StyleChain empty;
            // Without a context the lookup runs on an empty chain, just to learn whether the field
            // can be read from styles. A value found that way is not returned; it turns the error
            // into the one that asks for a context.
            const StyleChain& chain = state.context.styles ? *state.context.styles : empty;
            auto value = record.fields[*id].get_from_styles(chain);
            if (value) {
                if (!state.context.styles) return context_error(field.span());
                return std::move(*value);
            }
        }
    }
    return error;
}

}  // namespace

// Returns the next child that is an expression and skips the others. The position lives in the
// stream and moves forward only, so nested eval_code calls on the same stream continue where the
// outer one stopped. After the end, each further call returns nothing.
std::optional<ast::Expression> CodeStream::next() {
    while (at_ < kids_.size()) {
        const SyntaxNode& kid = kids_[at_++];
        if (auto expr = ast::Expression::from(kid)) return expr;
    }
    return std::nullopt;
}

// dispatch uses this for set and show rules. eval_code takes both kinds out of its stream before
// dispatch could see them, so a rule that arrives there stands somewhere else, such as inside an
// operand.
std::unexpected<DiagnosticList> only_in_blocks_error(NodeSpan span, std::string_view keyword) {
    return error_at_span(span,
                         SharedString(std::string(keyword) +
                                      " is only allowed directly in code and content blocks"));
}

// Accepts only a real boolean and converts nothing: 0, none or a string gives a cast error that
// names bool as the expected type.
HintedMessageResult<bool> cast_bool(const Value& value) {
    if (auto* b = value.get_if<bool>()) return *b;
    static constexpr NativeTypeId ids[] = {NativeTypeId::bool_};
    return std::unexpected(describe_types_cast_error(ids, value));
}

// Gives content or a function a source position if it has none yet. A span that is already set is
// kept, so a value that passes through several expressions keeps its first position. Empty content
// and other kinds of value come back unchanged.
Value value_spanned(Value value, NodeSpan span) {
    if (auto* content = value.get_if<Content>()) {
        if (content->span().is_detached() && !content->is_empty()) {
            Content spanned = *content;
            spanned.set_span(span);
            return Value(std::move(spanned));
        }
    } else if (auto* function = value.get_if<Function>()) {
        if (function->span.is_detached()) {
            Function spanned = *function;
            spanned.span = span;
            return Value(std::move(spanned));
        }
    }
    return value;
}

// Looks up a field by the kind of the value. Errors carry no position, so the caller must attach
// one; the span given here serves deprecation warnings only. The sink may be null, in which case
// those warnings are dropped and the lookup still succeeds.
HintedMessageResult<Value> value_field(const Value& value, std::string_view field,
                                       DiagnosticSink* sink, NodeSpan span) {
    auto message = [](std::string text) {
        return std::unexpected(HintedMessage{SharedString(text)});
    };
    // Returns nothing when the scope lacks the name, which lets each caller word its own error. A
    // hit also reports the binding's deprecation.
    auto scoped = [&](const Scope& scope) -> std::optional<Value> {
        const Binding* binding = scope.get(field);
        if (!binding) return std::nullopt;
        warn_if_deprecated(sink, *binding, span);
        return binding->value;
    };
    switch (value.kind()) {
        case ValueKind::symbol: {
            // The field of a symbol is a modifier, so the result is another symbol rather than a
            // stored member.
            auto modified = apply_symbol_modifier(value.get<Symbol>(), field);
            if (!modified) return std::unexpected(HintedMessage{modified.error()});
            if (modified->warning && sink)
                deprecation_warning(*sink, span, modified->warning->view(), std::nullopt);
            return Value(std::move(modified->symbol));
        }
        case ValueKind::version: {
            const auto& parts = value.get<Version>().components;
            std::size_t index = field == "major"   ? 0
                                : field == "minor" ? 1
                                : field == "patch" ? 2
                                                   : 3;
            if (index < parts.size()) return Value(int64_t(parts[index]));
            return message("unknown version component");
        }
        case ValueKind::relative: {
            const Relative& relative = value.get<Relative>();
            // A relative value splits into its two parts: for 50% + 2pt, `ratio` is 50% and
            // `length` is 2pt.
            if (field == "ratio") return Value(relative.ratio);
            if (field == "length") return Value(relative.length);
            return std::unexpected(
                HintedMessage{missing_value_field(Type(value_type(value)), field)});
        }
        case ValueKind::length: {
            const Length& length = value.get<Length>();
            // `abs` is again a length, with the em part left out, while `em` is the bare em
            // amount. For 2pt + 3em they give 2pt and 3.
            if (field == "abs") return Value(Length::from_abs(length.abs));
            if (field == "em") return Value(length.em.get());
            return std::unexpected(
                HintedMessage{missing_value_field(Type(value_type(value)), field)});
        }
        case ValueKind::content: {
            auto found = content_field_by_name(value.get<Content>(), field);
            if (!found) return std::unexpected(HintedMessage{found.error()});
            return std::move(*found);
        }
        case ValueKind::dictionary: {
            auto found = dictionary_get(value.get<Dictionary>(), field);
            if (!found) return std::unexpected(HintedMessage{found.error()});
            return std::move(*found);
        }
        case ValueKind::function: {
            const Function& function = value.get<Function>();
            const Scope* scope = nullptr;
            std::string_view name;
            if (function.kind() == FunctionKind::native) {
                const NativeFuncRecord& record = *std::get<const NativeFuncRecord*>(function.repr);
                name = record.name;
                // A native function may have no scope. The pointer then stays null, the lookup is
                // skipped and the missing-field message is returned.
                if (record.scope) scope = &record.scope();
            } else if (function.kind() == FunctionKind::element) {
                const ElementRecord& record = *std::get<const ElementRecord*>(function.repr);
                name = record.name;
                scope = &element_scope(record);
            } else {
                // Functions that are neither native nor element have no scope to search, so they
                // fail for whatever field is asked.
                return message("cannot access fields on user-defined functions");
            }
            if (scope)
                if (auto found = scoped(*scope)) return std::move(*found);
            if (!name.empty())
                return message("function `" + std::string(name) + "` does not contain field `" +
                               std::string(field) + "`");
            return message("function does not contain field `" + std::string(field) + "`");
        }
        case ValueKind::type: {
            // The type's own members: its methods (`array.push`) and
            // associated functions (`str.from-unicode`).
            const Type& type = value.get<Type>();
            if (auto found = scoped(type_scope(type))) return std::move(*found);
            return message("type " + std::string(type.long_name()) + " does not contain field `" +
                           std::string(field) + "`");
        }
        case ValueKind::module: {
            const Module& module = value.get<Module>();
            if (auto found = scoped(module.scope())) return std::move(*found);
            if (module.has_name())
                return message("module `" + module.name.str() + "` does not contain `" +
                               std::string(field) + "`");
            return message("module does not contain `" + std::string(field) + "`");
        }
        default:
            // Dynamic values answer for their own fields through the object they hold. The kinds
            // left over have no fields, and the error names the type.
            if (const auto* dynamic = value.get_if<DynamicValue>()) {
                auto found = dynamic->object().field(field);
                if (!found) return std::unexpected(HintedMessage{found.error()});
                return std::move(*found);
            }
            return std::unexpected(HintedMessage{fieldless_type(Type(value_type(value)))});
    }
}

// Joins the values of the remaining expressions in the stream. An empty stream gives none. A set
// or show rule applies to what follows it, so the rest is evaluated by a nested call on the same
// stream. Since rules and nested blocks both deepen the recursion, the body runs through
// with_stack.
DiagResult<Value> eval_code(EvalState& state, CodeStream& stream) {
    return with_stack([&]() -> DiagResult<Value> {
        // A pending event is set aside so that the checks below see only events raised in this
        // stream. Otherwise an older one would stop the loop after its first expression.
        std::optional<FlowEvent> saved = std::exchange(state.flow, std::nullopt);
        Value output = NoneValue{};
        while (auto expr = stream.next()) {
            Value value;
            if (expr->kind() == SyntaxKind::SetRule) {
                Styles styles = QTRY(eval_set_rule(state, expr->to<ast::SetRule>()));
                // If evaluating the rule itself raised an event, the rule is not applied and the
                // block ends with what was joined before it.
                if (state.flow) break;
                bool stopped = false;
                // The stream and the styles so far are handed over, and the returned styles
                // replace them. When `stopped` comes back true, the rest is not evaluated and none
                // takes its place.
                styles = QTRY(eval_set_rule_run(state, stream, std::move(styles), stopped));
                Value rest = stopped ? Value(NoneValue{}) : QTRY(eval_code(state, stream));
                // For `a; set ...; b; c` the nested call joins b and c, the styles wrap that
                // result, and the join below adds it to a. So a stays unstyled, and the wrapped
                // part is content even if b and c were not.
                value =
                    Value(content_with_styles(display_value(std::move(rest)), std::move(styles)));
            } else if (expr->kind() == SyntaxKind::ShowRule) {
                ShowRuleValue rule = QTRY(eval_show_rule(state, expr->to<ast::ShowRule>()));
                if (state.flow) break;
                // The nested call drains the stream, so this loop ends afterwards. An event raised
                // in there stays in the state and is seen by the flow check after the join.
                Value rest = QTRY(eval_code(state, stream));
                value = Value(QTRY(content_after_show_rule(state, std::move(rule),
                                                           display_value(std::move(rest)))));
            } else {
                value = QTRY(eval_expression(state, *expr));
            }
            // The value is joined before the flow check, so the expression that raised the event
            // still contributes. A failed join is reported at the expression just evaluated, the
            // one that did not fit the output so far.
            auto joined = ops::join(std::move(output), std::move(value));
            if (!joined) return error_at_span(expr->span(), std::move(joined).error());
            output = std::move(*joined);
            if (!state.flow) continue;
            const FlowEvent& event = *state.flow;
            // Warns only when a return has a value, is not marked conditional and content has
            // already been joined. A bare return or output of another kind passes without a
            // warning.
            if (event.kind == FlowEvent::Kind::return_ && event.value && !event.conditional &&
                output.is<Content>()) {
                Diagnostic warning;
                warning.severity = Severity::warning;
                warning.span = event.span;
                warning.message =
                    SharedString("this return unconditionally discards the content before it");
                warning.hints.push_back(
                    SharedString("try omitting the `return` to automatically join all values"));
                state.warn(std::move(warning));
            }
            // The event stays set in the state, so that the code around this block can see it and
            // act on it.
            break;
        }
        // An event that was pending on entry is put back and takes precedence over one raised in
        // this stream.
        if (saved) state.flow = std::move(saved);
        return output;
    });
}

DiagResult<Value> eval_code_block(EvalState& state, ast::CodeBlock block) {
    // Bindings made in the block live in a scope of their own. The result is held in a variable
    // instead of being returned directly, so that the scope is left after an error result too and
    // enter and exit stay paired.
    scopes_enter(state.scopes);
    CodeStream stream(block.body().node());
    auto result = eval_code(state, stream);
    scopes_exit(state.scopes);
    return result;
}

// The markup counterpart of eval_code_block, with the same pairing of scope entry and exit. It
// returns content, which dispatch wraps into a value.
DiagResult<Content> eval_content_block(EvalState& state, ast::ContentBlock block) {
    scopes_enter(state.scopes);
    MarkupStream stream(block.body().node());
    auto result = eval_markup(state, stream);
    scopes_exit(state.scopes);
    return result;
}

namespace {

// Picks the evaluator by syntax kind. Markup and math kinds share one branch, simple literals are
// converted in place, and the other kinds go to their own functions. Evaluators that return
// content are unwrapped and wrapped again as a value.
DiagResult<Value> dispatch(EvalState& state, ast::Expression expr) {
    const SyntaxNode& node = expr.node();
    switch (expr.kind()) {
        case SyntaxKind::Text:
        case SyntaxKind::Space:
        case SyntaxKind::Linebreak:
        case SyntaxKind::Parbreak:
        case SyntaxKind::SmartQuote:
        case SyntaxKind::Strong:
        case SyntaxKind::Emph:
        case SyntaxKind::Raw:
        case SyntaxKind::Link:
        case SyntaxKind::Label:
        case SyntaxKind::Ref:
        case SyntaxKind::Heading:
        case SyntaxKind::ListItem:
        case SyntaxKind::EnumItem:
        case SyntaxKind::TermItem:
        case SyntaxKind::Equation:
        case SyntaxKind::Math:
        case SyntaxKind::MathText:
        case SyntaxKind::MathIdent:
        case SyntaxKind::MathAlignPoint:
        case SyntaxKind::MathDelimited:
        case SyntaxKind::MathAttach:
        case SyntaxKind::MathPrimes:
        case SyntaxKind::MathFrac:
        case SyntaxKind::MathRoot:
            return eval_markup_kind(state, expr);
        case SyntaxKind::Escape:
            return symbol_from_char(ast::escape_char(expr.to<ast::Escape>()));
        case SyntaxKind::Shorthand:
            return symbol_from_char(ast::shorthand_char(expr.to<ast::Shorthand>()));
        case SyntaxKind::MathShorthand:
            return symbol_from_char(ast::math_shorthand_char(expr.to<ast::MathShorthand>()));
        case SyntaxKind::Ident:
            return eval_ident(state, expr.to<ast::Ident>().text().view(), expr.span());
        case SyntaxKind::None:
            return Value(NoneValue{});
        case SyntaxKind::Auto:
            return Value(AutoValue{});
        case SyntaxKind::Bool:
            return Value(ast::bool_literal_value(expr.to<ast::Bool>()));
        case SyntaxKind::Int:
            return Value(ast::int_literal_value(expr.to<ast::Int>()));
        case SyntaxKind::Float: {
            double f = ast::float_literal_value(expr.to<ast::Float>());
            // A literal that reads as NaN becomes 0.0, because NaN is unequal even to itself and
            // would upset later comparisons. Infinity is left as it is.
            return Value(std::isnan(f) ? 0.0 : f);
        }
        case SyntaxKind::Numeric:
            return eval_numeric(expr.to<ast::Numeric>());
        case SyntaxKind::Str:
            return Value(ast::string_literal_value(expr.to<ast::Str>()));
        case SyntaxKind::CodeBlock:
            return eval_code_block(state, expr.to<ast::CodeBlock>());
        case SyntaxKind::ContentBlock:
            return Value(QTRY(eval_content_block(state, expr.to<ast::ContentBlock>())));
        case SyntaxKind::Parenthesized:
            // Parentheses add nothing of their own. The inner expression goes through
            // eval_expression and not straight to dispatch, so it gets the same wrapping as any
            // other expression.
            return eval_expression(state, expr.to<ast::Parenthesized>().expr());
        case SyntaxKind::Array:
            return eval_array(state, expr.to<ast::Array>());
        case SyntaxKind::Dict:
            return eval_dict(state, expr.to<ast::Dict>());
        case SyntaxKind::Unary:
            return eval_unary(state, expr.to<ast::Unary>());
        case SyntaxKind::Binary:
            return eval_binary(state, expr.to<ast::Binary>());
        case SyntaxKind::FieldAccess:
            return eval_field_access(state, expr.to<ast::FieldAccess>());
        case SyntaxKind::FuncCall:
            return eval_func_call(state, expr.to<ast::FuncCall>());
        case SyntaxKind::Closure:
            return eval_closure_expr(state, expr.to<ast::Closure>());
        case SyntaxKind::LetBinding:
            return eval_let_binding(state, expr.to<ast::LetBinding>());
        case SyntaxKind::DestructAssignment:
            return eval_destruct_assignment(state, expr.to<ast::DestructAssignment>());
        case SyntaxKind::SetRule:
            return only_in_blocks_error(expr.span(), "set");
        case SyntaxKind::ShowRule:
            return only_in_blocks_error(expr.span(), "show");
        case SyntaxKind::Contextual:
            return eval_contextual(state, expr.to<ast::Contextual>());
        case SyntaxKind::Conditional:
            return eval_conditional(state, expr.to<ast::Conditional>());
        case SyntaxKind::WhileLoop:
            return eval_while_loop(state, expr.to<ast::WhileLoop>());
        case SyntaxKind::ForLoop:
            return eval_for_loop(state, expr.to<ast::ForLoop>());
        case SyntaxKind::ModuleImport:
            return eval_module_import(state, expr.to<ast::ModuleImport>());
        case SyntaxKind::ModuleInclude:
            return Value(QTRY(eval_module_include(state, expr.to<ast::ModuleInclude>())));
        case SyntaxKind::LoopBreak:
            return eval_loop_break(state, expr.to<ast::LoopBreak>());
        case SyntaxKind::LoopContinue:
            return eval_loop_continue(state, expr.to<ast::LoopContinue>());
        case SyntaxKind::FuncReturn:
            return eval_func_return(state, expr.to<ast::FuncReturn>());
        default:
            break;
    }
    (void)node;
    // Reached only by a syntax kind with no case above. That is an internal error and not a
    // diagnostic for the user, because callers are expected to pass expressions only.
    throw_internal_error("eval_expression: not an expression");
}

}  // namespace

// The entry point for evaluating one expression, and the one that nested expressions use as well.
// dispatch is passed as a callback so that eval_expression_with can act around it; calling
// dispatch directly would bypass that.
DiagResult<Value> eval_expression(EvalState& state, ast::Expression expr) {
    return eval_expression_with(state, expr, [&] { return dispatch(state, expr); });
}

}  // namespace quorel::eval
