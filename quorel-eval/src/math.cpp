// Math syntax into the math elements: every operand is displayed as content
// and keeps the span of the expression it came from.
#include "evaluator.hpp"
#include "memo.hpp"

#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/math/attach.hpp"
#include "quorel/math/frac.hpp"
#include "quorel/math/lr.hpp"
#include "quorel/math/root.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel::eval {
namespace {

// A parenthesised fraction operand is a group whose first and last children
// are the parentheses themselves.
bool deparenthesized(ast::Expression operand) {
    if (operand.kind() != SyntaxKind::Math) return false;
    auto kids = operand.node().children();
    return kids.size() > 1 && kids.front().kind() == SyntaxKind::LeftParen &&
           kids.back().kind() == SyntaxKind::RightParen;
}

}  // namespace

DiagResult<Content> eval_display(EvalState& state, ast::Expression expr) {
    Content content = display_value(QTRY(eval_expression(state, expr)));
    if (content.span().is_detached()) content.set_span(expr.span());
    return content;
}

DiagResult<Value> eval_math(EvalState& state, ast::Math math) {
    std::vector<Content> pieces;
    for (ast::Expression item : math.items()) pieces.push_back(QTRY(eval_display(state, item)));
    return Value(sequence_from_items(std::move(pieces)));
}

DiagResult<Value> eval_math_ident(EvalState& state, ast::MathIdent ident) {
    auto found = scopes_get_in_math(state.scopes, ident.text().view());
    if (state.names) state.names->record(NameCall{ident.text()}, math_name_answer(found));
    if (!found) return hinted_error_at_span(ident.span(), std::move(found).error());
    // A deprecated name still works; the warning says what to move to.
    warn_if_deprecated(state.engine.sink, **found, ident.span());
    return (*found)->value;
}

DiagResult<Value> eval_math_delimited(EvalState& state, ast::MathDelimited node) {
    Content open = QTRY(eval_display(state, node.open()));
    Content body = QTRY(eval_math(state, node.body())).get<Content>();
    Content close = QTRY(eval_display(state, node.close()));
    LrElem lr;
    lr.body = content_concat(content_concat(std::move(open), std::move(body)), std::move(close));
    return Value(make_content(std::move(lr)));
}

DiagResult<Value> eval_math_attach(EvalState& state, ast::MathAttach node) {
    AttachElem attach;
    attach.base = QTRY(eval_display(state, node.base()));
    if (auto top = node.top()) attach.t.set(QTRY(eval_display(state, *top)));
    // Primes always take the top-right corner, whatever the top script.
    if (auto primes = node.primes()) {
        PrimesElem elem;
        elem.count = primes->count();
        attach.tr.set(make_content(std::move(elem)));
    }
    if (auto bottom = node.bottom()) attach.b.set(QTRY(eval_display(state, *bottom)));
    return Value(make_content(std::move(attach)));
}

Value eval_math_primes(ast::MathPrimes node) {
    PrimesElem elem;
    elem.count = node.count();
    return Value(make_content(std::move(elem)));
}

DiagResult<Value> eval_math_frac(EvalState& state, ast::MathFrac node) {
    FracElem frac;
    frac.num = QTRY(eval_display(state, node.num()));
    frac.denom = QTRY(eval_display(state, node.denom()));
    frac.num_deparenthesized.set(deparenthesized(node.num()));
    frac.denom_deparenthesized.set(deparenthesized(node.denom()));
    return Value(make_content(std::move(frac)));
}

DiagResult<Value> eval_math_root(EvalState& state, ast::MathRoot node) {
    RootElem root;
    auto index = node.index();
    // The plain root sign gives none, which keeps a set rule's index off.
    root.index.set(index ? std::optional<Content>(
                               text_content_from_string(SharedString(std::to_string(*index))))
                         : std::nullopt);
    root.radicand = QTRY(eval_display(state, node.radicand()));
    return Value(make_content(std::move(root)));
}

}  // namespace quorel::eval
