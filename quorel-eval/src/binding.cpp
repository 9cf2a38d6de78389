// `let` bindings and the one destructuring walk that `let`, `for`, pattern
// parameters and destructuring assignments share.
#include <string>

#include "evaluator.hpp"

#include "quorel/foundations/dict.hpp"

namespace quorel::eval {
namespace {

using StoreStep = DiagResult<void> (*)(EvalState& state, ast::Expression target, Value value);

// The store step for patterns that introduce names. A new binding needs an identifier, so a target
// such as `d.x`, which an assignment would accept, is an error here.
DiagResult<void> define_pattern_target(EvalState& state, ast::Expression target, Value value) {
    if (target.kind() != SyntaxKind::Ident)
        return error_at_span(target.span(), SharedString("cannot assign to this expression"));
    state.define(target.to<ast::Ident>(), std::move(value));
    return {};
}

// Builds the message for an array of length `n` that does not fit the pattern. Only positional
// items are counted as required. `(a, b)` against 3 items says "too many" and "2 elements"; `(a,
// ..r, b)` against 1 item says "not enough" and "at least 2 elements".
std::unexpected<DiagnosticList> count_error(ast::Destructuring node, std::size_t n) {
    std::size_t p = 0;
    bool spread = false;
    for (ast::ParamItem item : node.items()) {
        if (item.kind() == ast::ParamItem::Kind::Positional) ++p;
        if (item.kind() == ast::ParamItem::Kind::Spread) spread = true;
    }
    std::string quantifier = p < n ? "too many" : "not enough";
    std::string expected;
    if (spread) {
        expected = p == 1 ? "at least 1 element" : "at least " + std::to_string(p) + " elements";
    } else {
        expected = p == 0   ? "an empty array"
                   : p == 1 ? "a single element"
                            : std::to_string(p) + " elements";
    }
    return hinted_error_at_span(
        node.span(),
        HintedMessage{SharedString(quantifier + " elements to destructure"),
                      SharedString("the provided array has a length of " + std::to_string(n) +
                                   ", but the pattern expects " + expected)});
}

// Declared early because patterns nest: the array and dictionary walks call back into this for
// their inner patterns.
DiagResult<void> walk(EvalState& state, ast::BindingPattern pattern, Value value, StoreStep store);

DiagResult<void> walk_array(EvalState& state, ast::Destructuring node, const Array& array,
                            StoreStep store) {
    const auto& items = array.items();
    // `n` is the array's length, `c` the index of the next item to hand out and `m` the number of
    // items in the pattern, with a spread counted as one.
    std::size_t n = items.size(), c = 0, m = 0;
    for (ast::ParamItem item : node.items()) {
        (void)item;
        ++m;
    }
    for (ast::ParamItem item : node.items()) {
        switch (item.kind()) {
            case ast::ParamItem::Kind::Positional:
                if (c >= n) return count_error(node, n);
                QTRY(walk(state, *item.positional(), items[c], store));
                ++c;
                break;
            case ast::ParamItem::Kind::Named:
                return error_at_span(
                    item.node().span(),
                    SharedString("cannot destructure named pattern from an array"));
            case ast::ParamItem::Kind::Spread: {
                // Also keeps the unsigned subtraction below from wrapping around when the array is
                // too short.
                if (n + 1 < m) return count_error(node, n);
                // The spread takes what the other `m - 1` pattern items leave over. `(a, ..r, b)`
                // has `m` = 3, so 5 items give `k` = 3: `a` gets item 0, `r` items 1 to 3 and `b`
                // item 4. With 2 items `k` is 0 and `r` is empty.
                std::size_t k = n + 1 - m;
                // Holds `subspan` within the array if the pattern has a second spread. `(..a,
                // ..b)` over 3 items gives `k` = 2 each time, and the second would need items up
                // to 4.
                if (c + k > n) return count_error(node, n);
                ast::Spread spread = *item.spread();
                if (auto sink = spread.sink_expr()) {
                    SharedVector<Value> rest(items.as_span().subspan(c, k));
                    QTRY(store(state, *sink, Value(Array::from_items(std::move(rest)))));
                }
                // Skipped items count as used even when the spread has no name to store them
                // under.
                c += k;
                break;
            }
        }
    }
    // Without a spread, items the pattern did not ask for are an error, unlike surplus keys in a
    // dictionary.
    if (c < n) return count_error(node, n);
    return {};
}

// Entries are found by key, so the order of the pattern does not matter. Keys that the pattern
// leaves out are ignored unless a named spread collects them.
DiagResult<void> walk_dict(EvalState& state, ast::Destructuring node, const Dictionary& dict,
                           StoreStep store) {
    std::vector<std::string> used;
    std::optional<ast::Expression> sink;
    for (ast::ParamItem item : node.items()) {
        switch (item.kind()) {
            case ast::ParamItem::Kind::Spread:
                // Only remembered here. The rest can be worked out once all the keys taken by
                // other items are known, wherever the spread stands.
                sink = item.spread()->sink_expr();
                break;
            // `(a: x)` reads key `a` and matches its value against the pattern `x`, which may
            // itself be a nested pattern.
            case ast::ParamItem::Kind::Named: {
                ast::Named named = *item.named();
                std::string_view key = named.name().text().view();
                auto found = dictionary_get(dict, key);
                if (!found) return error_at_span(named.name().span(), std::move(found).error());
                QTRY(walk(state, named.pattern(), std::move(*found), store));
                used.emplace_back(key);
                break;
            }
            case ast::ParamItem::Kind::Positional: {
                ast::BindingPattern pattern = *item.positional();
                // Here the identifier serves both as the key to look up and as the target, so no
                // other pattern can stand without a name.
                auto plain = pattern.plain();
                if (pattern.kind() != ast::BindingPattern::Kind::Plain || !plain ||
                    plain->kind() != SyntaxKind::Ident)
                    return error_at_span(
                        item.node().span(),
                        SharedString("cannot destructure unnamed pattern from dictionary"));
                std::string_view key = plain->to<ast::Ident>().text().view();
                auto found = dictionary_get(dict, key);
                if (!found) return error_at_span(plain->span(), std::move(found).error());
                QTRY(store(state, *plain, std::move(*found)));
                used.emplace_back(key);
                break;
            }
        }
    }
    // Copies the untaken entries in the dictionary's own order. `(a, ..rest)` over `(a: 1, b: 2,
    // c: 3)` stores `(b: 2, c: 3)` in `rest`.
    if (sink) {
        Dictionary rest = dictionary_new();
        auto keys = dictionary_key_span(dict);
        auto values = dictionary_value_span(dict);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            bool taken = false;
            for (const auto& u : used) taken = taken || u == keys[i].view();
            if (!taken) dictionary_insert(rest, keys[i], values[i]);
        }
        QTRY(store(state, *sink, Value(std::move(rest))));
    }
    return {};
}

DiagResult<void> walk(EvalState& state, ast::BindingPattern pattern, Value value, StoreStep store) {
    switch (pattern.kind()) {
        case ast::BindingPattern::Kind::Plain:
            return store(state, *pattern.plain(), std::move(value));
        case ast::BindingPattern::Kind::Placeholder:
            // The value has already been evaluated, so `_` drops the result but not its side
            // effects.
            return {};
        case ast::BindingPattern::Kind::Parenthesized:
            return walk(state, pattern.parenthesized()->pattern(), std::move(value), store);
        case ast::BindingPattern::Kind::Destructuring: {
            ast::Destructuring node = *pattern.destructuring();
            // The pointer refers into `value`, which this call owns, so it stays valid while the
            // store steps write to variables.
            if (auto* array = value.get_if<Array>()) return walk_array(state, node, *array, store);
            if (auto* dict = value.get_if<Dictionary>())
                return walk_dict(state, node, *dict, store);
            return error_at_span(
                node.span(),
                SharedString("cannot destructure " + std::string(value_type(value).long_name)));
        }
    }
    return {};
}

}  // namespace

DiagResult<void> destructure(EvalState& state, ast::BindingPattern pattern, Value value) {
    return walk(state, pattern, std::move(value), &define_pattern_target);
}

DiagResult<void> destructure_with(EvalState& state, ast::BindingPattern pattern, Value value,
                                  StoreStep store) {
    return walk(state, pattern, std::move(value), store);
}

DiagResult<Value> eval_let_binding(EvalState& state, ast::LetBinding node) {
    ast::LetKind kind = node.kind();
    Value value = NoneValue{};
    if (auto init = node.init()) value = QTRY(eval_expression(state, *init));
    // The initialiser left a `break`, `continue` or `return` pending, so nothing is bound and the
    // event stays for an enclosing construct.
    if (state.flow) return Value(NoneValue{});
    // For `let f(x) = ..` the closure was built before `f` is bound here, so it can't have
    // captured itself; `call_closure` defines the name anew on each call.
    if (kind.kind() == ast::LetKind::Kind::Closure) {
        state.define(*kind.closure_name(), std::move(value));
    } else {
        QTRY(destructure(state, *kind.pattern(), std::move(value)));
    }
    return Value(NoneValue{});
}

}  // namespace quorel::eval
