// Call expressions, argument lists, closure values with their captures, and
// the invocation of closures.
#include <string>
#include <vector>

#include "evaluator.hpp"
#include "quorel/utils/stack_growth.hpp"

#include "library_casts.hpp"
#include "quorel/diag/route.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/type_scopes.hpp"
#include "quorel/math/lr.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel::eval {

// Defined in access.cpp; the signature has to match that definition, as no shared declaration is
// included for it in either place.
DiagResult<std::pair<bool, Value>> call_mutating_method(EvalState& state, ast::Expression target,
                                                        std::string_view name, Arguments args,
                                                        NodeSpan span);

namespace {

// The scope in which methods of a value's type are found; empty for a type
// without members.
const Scope& type_method_scope(const Value& value) {
    return type_scope(Type(value_type(value)));
}

// The name shown in call traces. Form 0 is a closure expression, which may have been named by its
// `let`; other forms and anonymous closures yield nothing.
std::optional<std::string_view> function_name(const Function& function) {
    switch (function.kind()) {
        case FunctionKind::native:
            return std::get<const NativeFuncRecord*>(function.repr)->name;
        case FunctionKind::element:
            return std::get<const ElementRecord*>(function.repr)->name;
        case FunctionKind::closure: {
            const ClosureBody& body = *std::get<Rc<Closure>>(function.repr)->body;
            if (body.syntax_form == 0)
                if (auto closure = ast::view_as<ast::Closure>(body.node))
                    if (auto name = closure->name()) return name->text().view();
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// Whether `inner` lies inside the numbered range of the node spanned by `outer`.
bool span_inside(NodeSpan inner, NodeSpan outer, uint64_t outer_upper) {
    // A detached span counts as outside, so an error without a position still learns where the
    // call was.
    if (inner.file_id() != outer.file_id() || inner.is_detached()) return false;
    return inner.number() >= outer.number() && inner.number() <= outer_upper;
}

// Errors that come from outside the call (the callee's own code) learn where
// they were called from.
DiagResult<Value> traced(DiagResult<Value> result, const SyntaxNode& call,
                         std::optional<std::string_view> name) {
    if (result) return result;
    uint64_t upper = call.upper_bound();
    NodeSpan span = call.span();
    // Without numbered bounds there is no way to tell inside from outside, so the errors pass
    // through untouched.
    if (upper == 0 || span.raw_range()) return result;
    DiagnosticList errors = std::move(result).error();
    auto list = errors.make_mut();
    for (Diagnostic& d : list) {
        // An error that points into the call expression already shows the reader the right spot,
        // and a trace entry would only repeat it.
        if (span_inside(d.span, span, upper)) continue;
        TraceEntry entry;
        entry.kind = TraceKind::call;
        if (name) entry.name = SharedString(*name);
        // Entries are appended while the calls unwind, so the innermost call comes first. If `f`
        // calls `g` and `g` fails, the entry for `g` precedes the one for `f`.
        d.trace.push_back({entry, span});
    }
    return std::unexpected(std::move(errors));
}

// Recursion in the evaluated program is recursion of these C++ functions, which is why each call
// is run through `with_stack`.
DiagResult<Value> invoke(EvalState& state, const Function& function, Arguments args) {
    return with_stack([&]() -> DiagResult<Value> {
        return call_function(function, state.engine, state.context, std::move(args));
    });
}

// A non-function called in math: its display followed by the arguments in
// parentheses, as written.
DiagResult<Value> wrap_args_in_math(Value callee, NodeSpan callee_span, Arguments args,
                                    bool trailing_comma) {
    // Collects the bracketed part in source order. For `x(a, b)` the pieces are `(`, `a`, `,`, `b`
    // and `)`, joined as the body of one `LrElem` that follows the display of `x`.
    std::vector<Content> pieces;
    auto comma = [] { return make_content(SymbolElem{SharedString(",")}); };
    pieces.push_back(make_content(SymbolElem{SharedString("(")}));
    bool first = true;
    auto items = args.items();
    SharedVector<ArgumentItem> rest;
    for (const ArgumentItem& item : items) {
        // Named arguments have no place in the displayed form. They are set aside and handed to
        // `finish_arguments` below, as leftovers of an ordinary call are.
        if (item.name) {
            rest.push_back(item);
            continue;
        }
        if (!first) pieces.push_back(comma());
        first = false;
        pieces.push_back(QTRY(result_at_span(content_from_value(item.value), item.value_span)));
    }
    if (trailing_comma) pieces.push_back(comma());
    pieces.push_back(make_content(SymbolElem{SharedString(")")}));
    Content shown = display_value(std::move(callee));
    // Content that brings its own span keeps it, so diagnostics still point at its origin; only
    // content without one is given the position of the callee.
    if (shown.span().is_detached() && !shown.is_empty()) shown.set_span(callee_span);
    LrElem lr;
    lr.body = sequence_from_items(std::move(pieces));
    Content wrapped = make_content(std::move(lr));
    wrapped.set_span(args.span);
    QTRY(finish_arguments(Arguments::from_items(args.span, std::move(rest))));
    return Value(content_concat(std::move(shown), std::move(wrapped)));
}

// Tells a call written in math from one in code by its leftmost name, so `a.b(x)` counts as math
// when `a` is a math identifier.
bool innermost_is_math_ident(ast::Expression expr) {
    while (expr.kind() == SyntaxKind::FieldAccess) expr = expr.to<ast::FieldAccess>().target();
    return expr.kind() == SyntaxKind::MathIdent;
}

std::unexpected<DiagnosticList> missing_method(const Value& target, std::string_view name,
                                               NodeSpan span) {
    HintedMessage message;
    if (const Content* content = target.get_if<Content>()) {
        message.push_back(SharedString("element " + std::string(content->element().name) +
                                       " has no method `" + std::string(name) + "`"));
    } else {
        message.push_back(SharedString("type " + std::string(value_type(target).long_name) +
                                       " has no method `" + std::string(name) + "`"));
    }
    const Dictionary* dict = target.get_if<Dictionary>();
    // A function stored in a dictionary is not a method. `d.f(1)` fails even if `d` has a function
    // under `f`, and the hint shows the parenthesised form that does call it.
    const Value* entry = dict ? dictionary_find(*dict, name) : nullptr;
    if (entry && entry->is<Function>()) {
        message.push_back(SharedString(
            "to call the function stored in the dictionary, surround the field access with "
            "parentheses, e.g. `(dict." +
            std::string(name) + ")(..)`"));
    } else if (value_field(target, name, nullptr, span)) {
        message.push_back(
            SharedString("did you mean to access the field `" + std::string(name) + "`?"));
    }
    return hinted_error_at_span(span, std::move(message));
}

// A call that is still to be made. If the method came from a type's or an element's scope, the
// receiver is already the first argument.
struct Callee {
    Value value;
    Arguments args;
};

// The method-call form: either the finished value or the callee with its arguments.
DiagResult<std::variant<Value, Callee>> eval_field_call(EvalState& state, ast::FuncCall call,
                                                        ast::FieldAccess access) {
    using Out = std::variant<Value, Callee>;
    ast::Ident field = access.field();
    std::string_view name = field.text().view();
    Value target;
    Arguments args;
    // These four names may change their receiver, so it has to be resolved as a place rather than
    // evaluated to a value. The arguments run first, because `call_mutating_method` holds a
    // pointer into the receiver while it works.
    if (name == "push" || name == "pop" || name == "insert" || name == "remove") {
        args = QTRY(eval_args(state, call.args()));
        if (args.span.is_detached()) args.span = call.span();
        // `args` is passed as a copy on purpose: if the receiver turns out to be no collection,
        // the same arguments are needed for the ordinary method call further down.
        auto [done, value] =
            QTRY(call_mutating_method(state, access.target(), name, args, call.span()));
        if (done) return Out(std::move(value));
        target = std::move(value);
    } else {
        // For other methods the receiver is evaluated before the arguments, the reverse of the
        // order above.
        target = QTRY(eval_expression(state, access.target()));
        args = QTRY(eval_args(state, call.args()));
        if (args.span.is_detached()) args.span = call.span();
    }
    // Looks the name up in one scope and warns about a deprecated binding only if it is the one
    // found.
    auto method = [&](const Scope& scope) -> std::optional<Value> {
        const Binding* binding = scope.get(name);
        if (!binding) return std::nullopt;
        warn_if_deprecated(state.engine.sink, *binding, field.span());
        return binding->value;
    };
    // A method is a function that takes its receiver first, so `v.m(1)` becomes `m(v, 1)`. The
    // type's scope is searched before the element's, and a name present in both resolves to the
    // type's.
    if (auto found = method(type_method_scope(target))) {
        insert_positional(args, 0, access.target().span(), std::move(target));
        return Out(Callee{std::move(*found), std::move(args)});
    }
    // Content has methods of its element kind in addition to those of the content type.
    if (const Content* content = target.get_if<Content>())
        if (auto found = method(element_scope(content->element()))) {
            insert_positional(args, 0, access.target().span(), std::move(target));
            return Out(Callee{std::move(*found), std::move(args)});
        }
    // For these kinds the field itself is the callee and the target is not passed along:
    // `module.f(1)` calls `f` with 1 alone. For other kinds a field never acts as a method.
    switch (target.kind()) {
        case ValueKind::symbol:
        case ValueKind::function:
        case ValueKind::type:
        case ValueKind::module: {
            auto callee = value_field(target, name, state.engine.sink, field.span());
            if (!callee) return hinted_error_at_span(field.span(), std::move(callee).error());
            return Out(Callee{std::move(*callee), std::move(args)});
        }
        default:
            return missing_method(target, name, field.span());
    }
}

// --- Capture analysis -------------------------------------------------------

class CaptureVisitor {
  public:
    // `external` holds the scopes around the closure; null means that nothing is captured.
    // `capturer` is passed on with each captured binding.
    CaptureVisitor(const Scopes* external, BindingKind capturer)
        : external_(external), capturer_(capturer) {
        // The outermost level always exists, so `bind` can use `back()` even for a body that is
        // not a block.
        internal_.emplace_back();
    }

    // Walks the syntax in the order in which names come into effect and keeps track of those bound
    // inside. A name that is used before it is bound, or bound only in a block already left, is
    // taken from outside.
    void visit(const SyntaxNode& node) {
        switch (node.kind()) {
            case SyntaxKind::Ident:
                capture(node.text().view(), false);
                return;
            case SyntaxKind::MathIdent:
                capture(node.text().view(), true);
                return;
            // Names bound in a block end with it. In `{ let x = 1 }` followed by `x`, the second
            // `x` is a capture.
            case SyntaxKind::CodeBlock:
            case SyntaxKind::ContentBlock:
                internal_.emplace_back();
                visit_children(node);
                internal_.pop_back();
                return;
            // Only the target can be a variable; in `a.b` the name `b` is looked up on the value
            // of `a`.
            case SyntaxKind::FieldAccess:
                visit(ast::FieldAccess(node).target().node());
                return;
            // Defaults are visited before the parameters are bound, since they are evaluated in
            // the surrounding scope. `(x, y: z) => x + w` therefore captures `z` and `w`, but
            // neither `x` nor `y`.
            case SyntaxKind::Closure: {
                ast::Closure closure(node);
                for (ast::ParamItem item : closure.params().items())
                    if (auto named = item.named()) visit(named->expr().node());
                internal_.emplace_back();
                // Bound inside, so a recursive use of the closure's own name is not looked up
                // outside.
                if (auto name = closure.name()) bind(name->text().view());
                for (ast::ParamItem item : closure.params().items()) {
                    if (auto named = item.named()) {
                        bind(named->name().text().view());
                    } else if (auto spread = item.spread()) {
                        if (auto sink = spread->sink_ident()) bind(sink->text().view());
                    } else if (auto pattern = item.positional()) {
                        for (ast::Ident ident : ast::pattern_bindings(*pattern))
                            bind(ident.text().view());
                    }
                }
                visit(closure.body().node());
                internal_.pop_back();
                return;
            }
            // The initialiser is visited first: in `let x = x + 1` the right-hand `x` is still the
            // outer one and gets captured.
            case SyntaxKind::LetBinding: {
                ast::LetBinding let(node);
                if (auto init = let.init()) visit(init->node());
                for (ast::Ident ident : ast::pattern_bindings(let.kind()))
                    bind(ident.text().view());
                return;
            }
            case SyntaxKind::ForLoop: {
                ast::ForLoop loop(node);
                // The iterable is evaluated outside the loop's scope, so a loop variable of the
                // same name does not hide what it refers to.
                visit(loop.iterable().node());
                internal_.emplace_back();
                for (ast::Ident ident : ast::pattern_bindings(loop.pattern()))
                    bind(ident.text().view());
                visit(loop.body().node());
                internal_.pop_back();
                return;
            }
            case SyntaxKind::ModuleImport: {
                ast::ModuleImport import(node);
                visit(import.source().node());
                if (auto selection = import.imports())
                    if (auto items = selection->items())
                        for (ast::ImportItem item : items->items())
                            bind(item.bound_name().text().view());
                return;
            }
            // The part before the colon is a label: `f(a: b)` uses only `b` as a variable.
            case SyntaxKind::Named:
                visit(ast::Named(node).expr().node());
                return;
            default:
                visit_children(node);
        }
    }

    // Moves the collected scope out, so it is to be called once, after the visit.
    Scope finish() { return std::move(captures_); }

  private:
    void visit_children(const SyntaxNode& node) {
        for (const SyntaxNode& kid : node.children()) visit(kid);
    }
    void bind(std::string_view name) { internal_.back().emplace_back(name); }
    void capture(std::string_view name, bool math) {
        // A name bound at any open level belongs to the body itself, whichever level it was bound
        // at.
        for (const auto& scope : internal_)
            for (const auto& bound : scope)
                if (bound == name) return;
        // A name used several times is captured once, with the lookup of its first use.
        if (!external_ || captures_.get(name)) return;
        // Math identifiers have their own lookup. A name found nowhere is skipped without an
        // error, because the use may never be executed; evaluating it is what reports it.
        auto found = math ? scopes_get_in_math(*external_, name) : scopes_get(*external_, name);
        if (!found) return;
        captures_.define_binding(name, binding_capture(**found, capturer_));
    }

    const Scopes* external_;
    BindingKind capturer_;
    // One list of bound names for each open scope, the innermost last.
    std::vector<std::vector<std::string>> internal_;
    Scope captures_;
};

}  // namespace

// Evaluates arguments from left to right and flattens spreads into single items. `f(0, ..(1, 2),
// ..(a: 3))` yields 0, 1, 2 and `a: 3`. Repeated names are kept as they come.
DiagResult<Arguments> eval_args(EvalState& state, ast::Args node) {
    SharedVector<ArgumentItem> items;
    for (ast::CallArgItem item : node.items()) {
        switch (item.kind()) {
            case ast::CallArgItem::Kind::Positional: {
                ast::Expression expr = *item.positional();
                Value value = QTRY(eval_expression(state, expr));
                items.push_back(
                    ArgumentItem{std::nullopt, std::move(value), expr.span(), item.node().span()});
                break;
            }
            case ast::CallArgItem::Kind::Named: {
                ast::Named named = *item.named();
                Value value = QTRY(eval_expression(state, named.expr()));
                items.push_back(ArgumentItem{named.name().text(), std::move(value),
                                             named.expr().span(), item.node().span()});
                break;
            }
            case ast::CallArgItem::Kind::Spread: {
                ast::Spread spread = *item.spread();
                Value value = QTRY(eval_expression(state, spread.expr()));
                NodeSpan span = spread.span();
                // Spreading none adds nothing, so an optional set of arguments can be passed
                // without a test.
                if (value.is<NoneValue>()) break;
                if (auto* array = value.get_if<Array>()) {
                    for (const Value& v : array->items())
                        items.push_back(ArgumentItem{std::nullopt, v, span, span});
                } else if (auto* dict = value.get_if<Dictionary>()) {
                    auto keys = dictionary_key_span(*dict);
                    auto values = dictionary_value_span(*dict);
                    for (std::size_t i = 0; i < keys.size(); ++i)
                        items.push_back(ArgumentItem{keys[i], values[i], span, span});
                } else if (auto* args = value.get_if<Arguments>()) {
                    // Items of a captured argument list keep their own names and spans, whereas
                    // array and dictionary entries get the span of the spread.
                    for (const ArgumentItem& a : args->items()) items.push_back(a);
                } else {
                    return error_at_span(
                        span,
                        SharedString("cannot spread " + std::string(value_type(value).long_name)));
                }
                break;
            }
        }
    }
    // The list does not know its call, so the span is detached; callers that evaluate a call put
    // in the call's span before using the arguments.
    return Arguments::from_items(NodeSpan::detached(), std::move(items));
}

DiagResult<Value> eval_func_call(EvalState& state, ast::FuncCall call) {
    // Checked before the callee or an argument is evaluated, so nothing of a call that nests too
    // deeply is carried out.
    if (state.engine.route)
        QTRY(result_at_span(state.engine.route->check_call_depth(), call.span()));
    ast::Expression callee_expr = call.callee();
    Value callee;
    Arguments args;
    if (callee_expr.kind() == SyntaxKind::FieldAccess) {
        auto form = QTRY(eval_field_call(state, call, callee_expr.to<ast::FieldAccess>()));
        // A mutating method has already run and produced its result, so there is nothing left to
        // invoke.
        if (auto* done = std::get_if<Value>(&form)) return std::move(*done);
        auto& pending = std::get<Callee>(form);
        callee = std::move(pending.value);
        args = std::move(pending.args);
        // The field access was taken apart by `eval_field_call` instead of being evaluated as an
        // expression, so an inspected callee is traced here.
        if (state.inspected && *state.inspected == callee_expr.span()) state.trace(callee);
    } else {
        // The callee comes first, so an unknown function name is reported before errors in its
        // arguments.
        callee = QTRY(eval_expression(state, callee_expr));
        args = QTRY(eval_args(state, call.args()));
        if (args.span.is_detached()) args.span = call.span();
    }
    auto function = cast_to_function(callee);
    if (!function) {
        // In math, `x(a)` with a plain value `x` is notation and not a mistake, so it is laid out
        // as written. In code the same form falls through to the error.
        if (innermost_is_math_ident(callee_expr))
            return wrap_args_in_math(std::move(callee), callee_expr.span(), std::move(args),
                                     ast::args_trailing_comma(call.args()));
        HintedMessage message = std::move(function).error();
        if (callee_expr.kind() == SyntaxKind::Ident) {
            std::string_view name = callee_expr.to<ast::Ident>().text().view();
            // A variable that has taken the name of a library function is a likely cause of the
            // failed call, so the hint names the way around it.
            if (scopes_is_shadowed_global(state.scopes, name))
                message.push_back(
                    SharedString("use `std." + std::string(name) +
                                 "` to access the shadowed standard library function"));
        }
        return hinted_error_at_span(callee_expr.span(), std::move(message));
    }
    return traced(invoke(state, *function, std::move(args)), call.node(), function_name(*function));
}

// Defaults are evaluated here, once, when the closure is created, and are shared by its later
// calls. They are stored in parameter order, which `call_closure` relies on to match them up.
DiagResult<Value> eval_closure_expr(EvalState& state, ast::Closure node) {
    SharedVector<Value> defaults;
    uint64_t positional = 0;
    for (ast::ParamItem item : node.params().items()) {
        if (auto named = item.named()) {
            defaults.push_back(QTRY(eval_expression(state, named->expr())));
        } else if (item.kind() == ast::ParamItem::Kind::Positional) {
            // Destructuring patterns count as positional too, since each of them consumes one
            // argument.
            ++positional;
        }
    }
    state.touched_scopes = true;  // the captures read the scopes untracked
    CaptureVisitor visitor(&state.scopes, BindingKind::captured_by_closure);
    visitor.visit(node.node());
    ClosureBody body;
    body.syntax_form = 0;
    body.node = node.node();
    body.defaults = std::move(defaults);
    body.captured = visitor.finish();
    // `call_closure` subtracts this from the number of positional arguments given to size the
    // sink.
    body.positional_count = positional;
    Closure closure;
    closure.body = CachedHash<ClosureBody>(std::move(body));
    return Value(
        Function{FunctionRepr(Rc<Closure>::make(std::move(closure))), node.params().span()});
}

DiagResult<Value> eval_contextual(EvalState& state, ast::Contextual node) {
    ast::Expression body = node.body();
    // Captured read-only: the body runs later, once per realization.
    state.touched_scopes = true;
    CaptureVisitor visitor(&state.scopes, BindingKind::captured_by_context);
    visitor.visit(body.node());
    ClosureBody record;
    // Form 1 marks a record whose node is the bare body expression: it has no parameters, no
    // defaults and no name of its own.
    record.syntax_form = 1;
    record.node = body.node();
    record.captured = visitor.finish();
    Closure closure;
    closure.body = CachedHash<ClosureBody>(std::move(record));
    Function func{FunctionRepr(Rc<Closure>::make(std::move(closure))), body.span()};
    return Value(make_context_content(std::move(func)));
}

// Builds a fresh state from the captures, binds the parameters in the order they are declared,
// rejects leftover arguments and only then evaluates the body.
DiagResult<Value> call_closure(const Function& function, const Closure& closure,
                               PassContext& engine, const Context& context, Arguments args) {
    const ClosureBody& record = *closure.body;
    std::optional<ast::Closure> node;
    ast::Expression body = ast::Expression::none_placeholder();
    if (record.syntax_form == 0) {
        node = ast::view_as<ast::Closure>(record.node);
        // `eval_closure_expr` stores form 0 only with a closure node, so a mismatch is an internal
        // error and not one of the evaluated program.
        if (!node) throw_internal_error("node to be an `ast::Closure`");
        body = node->body();
    } else if (auto expr = ast::Expression::from(record.node)) {
        body = *expr;
    }

    // Links this call to the caller's route so that the depth check in nested calls counts it. The
    // object lives in this frame and `inner` points to it, so `inner` must not outlast the call.
    NestingRoute route(engine.route, std::nullopt, 1);
    PassContext inner = engine;
    inner.route = &route;
    // The caller's scopes are not consulted: the body sees its captures, its own name and its
    // parameters. The captures are copied from the record, so names bound during one call are gone
    // in the next.
    Scopes scopes(nullptr);
    scopes.current = record.captured;
    EvalState state(inner, context, std::move(scopes), body.span());

    if (node) {
        // Makes recursion possible, as the closure was created before its name existed. Being
        // defined ahead of the parameters, it is already visible when they are bound.
        if (auto name = node->name()) state.define(*name, Value(function));
        std::size_t given = 0;
        for (const ArgumentItem& item : args.items()) given += item.name ? 0 : 1;
        std::optional<std::size_t> sink_size;
        // The sink takes the positional arguments beyond those the other parameters need: 5 given
        // and 2 required leave 3. With too few the size stays unset, the sink takes nothing, and
        // `expect_positional` meets the shortage.
        if (given >= record.positional_count) sink_size = given - record.positional_count;
        bool has_sink = false;
        std::optional<ast::Ident> sink_name;
        SharedVector<ArgumentItem> sunk;
        std::size_t next_default = 0;
        for (ast::ParamItem item : node->params().items()) {
            switch (item.kind()) {
                case ast::ParamItem::Kind::Positional: {
                    ast::BindingPattern pattern = *item.positional();
                    auto plain = pattern.plain();
                    if (pattern.kind() == ast::BindingPattern::Kind::Plain && plain &&
                        plain->kind() == SyntaxKind::Ident) {
                        ast::Ident ident = plain->to<ast::Ident>();
                        Value value =
                            QTRY(expect_positional<Castable<Value>>(args, ident.text().view()));
                        state.define(ident, std::move(value));
                    } else {
                        Value value =
                            QTRY(expect_positional<Castable<Value>>(args, "pattern parameter"));
                        QTRY(destructure(state, pattern, std::move(value)));
                    }
                    break;
                }
                case ast::ParamItem::Kind::Named: {
                    ast::Named named = *item.named();
                    Value fallback = next_default < record.defaults.size()
                                         ? record.defaults[next_default]
                                         : Value(NoneValue{});
                    // Advances whether or not the argument was given, since `defaults` has one
                    // entry for each named parameter.
                    ++next_default;
                    auto given_value =
                        QTRY(take_named<Castable<Value>>(args, named.name().text().view()));
                    state.define(named.name(),
                                 given_value ? std::move(*given_value) : std::move(fallback));
                    break;
                }
                case ast::ParamItem::Kind::Spread: {
                    has_sink = true;
                    sink_name = item.spread()->sink_ident();
                    // Taken at the spread's position, so later parameters get the arguments after
                    // it. `(a, ..r, b)` called with 1, 2, 3, 4 has a sink of 2: `a` is 1, `r`
                    // holds 2 and 3, and `b` is 4.
                    if (sink_size) sunk = QTRY(take_positional_count(args, *sink_size));
                    break;
                }
            }
        }
        // Runs after the loop so that named parameters declared behind the spread have taken
        // theirs. What is left goes in front of the sunk items: `(a, ..r)` called with `(1, 2, c:
        // 3)` gives `r` the items `c: 3` and then 2.
        if (has_sink) {
            SharedVector<ArgumentItem> rest = std::move(args.items_mut());
            // Emptied even for a spread without a name, which thereby accepts and drops the extra
            // arguments.
            args.items_mut() = SharedVector<ArgumentItem>();
            if (sink_name) {
                for (const ArgumentItem& item : sunk) rest.push_back(item);
                state.define(*sink_name, Value(Arguments::from_items(args.span, std::move(rest))));
            }
        }
        QTRY(finish_arguments(std::move(args)));
    } else {
        // A contextual body has no parameters, so whatever was passed goes straight to the
        // leftover check.
        QTRY(finish_arguments(std::move(args)));
    }

    Value output = QTRY(eval_expression(state, body));
    // A `return` ends here. With a value it replaces the body's output; without one the output
    // gathered so far is the result. A `break` or `continue` that got this far found no loop
    // inside the function and becomes an error, since it may not act on a loop of the caller.
    if (state.flow) {
        FlowEvent event = std::move(*state.flow);
        state.flow.reset();
        switch (event.kind) {
            case FlowEvent::Kind::return_:
                if (event.value) return std::move(*event.value);
                return output;
            default:
                return std::unexpected(single_diagnostic_list(event.forbidden()));
        }
    }
    return output;
}

}  // namespace quorel::eval
