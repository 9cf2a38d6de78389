// Assignment and the places it writes to: variables, dictionary entries and
// collection elements reached through `at`, `first` and `last`. Reaching into
// a collection makes it unique first, so no other holder sees the change.
#include <optional>
#include <string>

#include "evaluator.hpp"
#include "ops_seam.hpp"

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel::eval {

namespace {

// Every caller tests `is<T>()` first: `std::get` throws `std::bad_variant_access` when the value
// holds another type.
template <class T>
T& mutable_as(Value& value) {
    return std::get<T>(static_cast<ValueVariant&>(value));
}

// Declared early because the access functions recurse into each other: `d.items.at(0)` goes from
// the call to the field access to the identifier. The pointer that comes back points into storage
// the program can still change, so callers evaluate operands and arguments before asking for a
// place and use the pointer at once.
DiagResult<Value*> access_place(EvalState& state, ast::Expression expr);

// The end of each successful path: the variable itself. An unknown name and a binding that refuses
// the write are both reported at the identifier.
DiagResult<Value*> access_identifier(EvalState& state, ast::Ident ident) {
    // The trace uses a separate read-only lookup, so it shows the value from before the write, and
    // a failed lookup stays silent here because the mutable lookup below reports it.
    if (state.inspected && *state.inspected == ident.span())
        if (auto found = scopes_get(state.scopes, ident.text().view()))
            state.trace((*found)->value);
    // Set ahead of the lookup, so it holds for failed accesses too. A cached run would skip the
    // write that is about to happen.
    state.touched_scopes = true;
    auto binding = scopes_get_mut(state.scopes, ident.text().view());
    if (!binding) return hinted_error_at_span(ident.span(), std::move(binding).error());
    auto place = binding_write(**binding);
    if (!place) return error_at_span(ident.span(), std::move(place).error());
    return *place;
}

// Resolves the part left of the dot and insists that it is a dictionary; the field name is left to
// the caller. For `d.a.b = 1` this returns the dictionary stored under `a`, which is itself
// reached through `access_field`.
DiagResult<Dictionary*> access_dictionary(EvalState& state, ast::FieldAccess node) {
    Value* place = QTRY(access_place(state, node.target()));
    if (place->is<Dictionary>()) return &mutable_as<Dictionary>(*place);
    std::string type(value_type(*place).long_name);
    NodeSpan span = node.target().span();
    // The target is no dictionary, and the message depends on why. The first group is refused
    // outright, the second gets a hint to build a new value with the changed field, and other
    // types are told that they have no accessible fields.
    switch (value_type(*place).id) {
        case NativeTypeId::symbol:
        case NativeTypeId::content:
        case NativeTypeId::function:
        case NativeTypeId::module:
            return error_at_span(span, SharedString("cannot mutate fields on " + type));
        case NativeTypeId::alignment:
        case NativeTypeId::stroke:
        case NativeTypeId::relative:
        case NativeTypeId::version:
        case NativeTypeId::length:
            return hinted_error_at_span(
                span, HintedMessage{SharedString("fields on " + type + " are not yet mutable"),
                                    SharedString("try creating a new " + type +
                                                 " with the updated field value instead")});
        default:
            return error_at_span(span, SharedString(type + " does not have accessible fields"));
    }
}

DiagResult<Value*> access_field(EvalState& state, ast::FieldAccess node) {
    Dictionary* dict = QTRY(access_dictionary(state, node));
    auto entry = dictionary_at_mut(*dict, node.field().text().view());
    if (!entry) return hinted_error_at_span(node.span(), std::move(entry).error());
    return *entry;
}

std::unexpected<DiagnosticList> no_method(const Value& value, std::string_view name,
                                          NodeSpan span) {
    return error_at_span(span, SharedString("type " + std::string(value_type(value).long_name) +
                                            " has no method `" + std::string(name) + "`"));
}

// Turns `at`, `first` and `last` into a pointer to the element. Arrays take all three,
// dictionaries only `at`; other combinations end in `no_method`.
DiagResult<Value*> call_accessor_method(Value& place, std::string_view name, Arguments args,
                                        NodeSpan span) {
    Value* result = nullptr;
    if (place.is<Array>()) {
        Array& array = mutable_as<Array>(place);
        if (name == "at") {
            int64_t index = QTRY(expect_positional<Castable<int64_t>>(args, "index"));
            QTRY(finish_arguments(std::move(args)));
            result = QTRY(result_at_span(array_at_mut(array, index), span));
        } else {
            // Checking the arguments before the array means that a wrong argument is reported even
            // when the array is empty as well.
            QTRY(finish_arguments(std::move(args)));
            // `front()` and `back()` are undefined on an empty range, so this test has to come
            // before them.
            if (array.items().empty()) return error_at_span(span, SharedString("array is empty"));
            // The items may be shared with other arrays; `make_mut` is called before a pointer is
            // taken, so the later write goes to this array's own copy.
            auto items = array.items_mut().make_mut();
            result = name == "first" ? &items.front() : &items.back();
        }
        return result;
    }
    if (place.is<Dictionary>() && name == "at") {
        SharedString key = QTRY(expect_positional<Castable<SharedString>>(args, "key"));
        QTRY(finish_arguments(std::move(args)));
        auto entry = dictionary_at_mut(mutable_as<Dictionary>(place), key.view());
        if (!entry) return hinted_error_at_span(span, std::move(entry).error());
        return *entry;
    }
    return no_method(place, name, span);
}

// Only the three accessor methods yield a place. `a.at(0) = 5` resolves `a`, then the element at
// index 0, and hands back the pointer that the assignment writes through.
DiagResult<Value*> access_call(EvalState& state, ast::FuncCall call) {
    ast::Expression callee = call.callee();
    if (callee.kind() == SyntaxKind::FieldAccess) {
        auto access = callee.to<ast::FieldAccess>();
        std::string_view name = access.field().text().view();
        if (name == "at" || name == "first" || name == "last") {
            // Arguments run before the place is looked up. In `a.at(f()) = 1` the call to `f` may
            // change variables, which could leave an earlier pointer dangling.
            Arguments args = QTRY(eval_args(state, call.args()));
            if (args.span.is_detached()) args.span = call.span();
            Value* place = QTRY(access_place(state, access.target()));
            return call_accessor_method(*place, name, std::move(args), call.span());
        }
    }
    // The call is still evaluated, so an error inside it is reported in preference to the general
    // message below.
    QTRY(eval_func_call(state, call));
    return error_at_span(call.span(), SharedString("cannot mutate a temporary value"));
}

// Maps an expression to the storage it names. Parentheses are stripped first, so `(a).b` and `a.b`
// reach the same place.
DiagResult<Value*> access_place(EvalState& state, ast::Expression expr) {
    while (expr.kind() == SyntaxKind::Parenthesized) expr = expr.to<ast::Parenthesized>().expr();
    switch (expr.kind()) {
        case SyntaxKind::Ident:
            return access_identifier(state, expr.to<ast::Ident>());
        case SyntaxKind::FieldAccess:
            return access_field(state, expr.to<ast::FieldAccess>());
        case SyntaxKind::FuncCall:
            return access_call(state, expr.to<ast::FuncCall>());
        default:
            // Evaluated only for its errors: `(1 + x) = 2` with an unknown `x` complains about
            // `x`, not about the assignment.
            QTRY(eval_expression(state, expr));
            return error_at_span(expr.span(), SharedString("cannot mutate a temporary value"));
    }
}

// The store step for destructuring assignments. Any place is accepted, so `(a, d.x) = (1, 2)`
// works as long as `d.x` can be reached. Targets are written one by one, and those written before
// a failing one keep their new value.
DiagResult<void> assign_pattern_target(EvalState& state, ast::Expression target, Value value) {
    Value* place = QTRY(access_place(state, target));
    *place = std::move(value);
    return {};
}

// The value a path of names (`a`, `array`, `std.array`, `d.items`) denotes,
// read without effects; nothing for any other expression or a failing read.
std::optional<Value> peek_path(EvalState& state, ast::Expression expr) {
    while (expr.kind() == SyntaxKind::Parenthesized) expr = expr.to<ast::Parenthesized>().expr();
    if (expr.kind() == SyntaxKind::Ident) {
        const std::string_view name = expr.to<ast::Ident>().text().view();
        auto found = scopes_get(state.scopes, name);
        // Recorded before the result is examined, so a lookup that finds nothing is recorded too.
        if (state.names) record_code_name(state, name, found);
        if (!found) return std::nullopt;
        return (*found)->value;
    }
    if (expr.kind() == SyntaxKind::FieldAccess) {
        auto access = expr.to<ast::FieldAccess>();
        std::optional<Value> target = peek_path(state, access.target());
        if (!target) return std::nullopt;
        // The null sink keeps the peek silent. If the expression is evaluated for real afterwards,
        // warnings are raised then, and not twice.
        auto found =
            value_field(*target, access.field().text().view(), nullptr, access.field().span());
        if (!found) return std::nullopt;
        return std::move(*found);
    }
    return std::nullopt;
}

// Whether adding `right` to `left` joins them into `left`'s own storage and
// cannot fail.
bool grows_in_place(const Value& left, const Value& right) {
    // `eval_rebind_add` empties the variable on the strength of this answer, so a pair may be
    // listed only if its addition can't fail. A string followed by a symbol qualifies; a symbol
    // followed by a string falls to the default, as do two integers.
    const ValueKind r = right.kind();
    const bool r_text = r == ValueKind::str || r == ValueKind::symbol;
    switch (left.kind()) {
        case ValueKind::str:
            return r_text;
        case ValueKind::content:
            return r == ValueKind::content || r_text;
        case ValueKind::array:
        case ValueKind::bytes:
        case ValueKind::dictionary:
            return r == left.kind();
        default:
            return false;
    }
}

// `x = x + y` for a variable `x`. Evaluated in the order of the plain form,
// but once both operands are known the variable lets go of its value (it is
// overwritten right after), so an unshared array, string or content grows in
// place instead of being copied on every step.
DiagResult<Value> eval_rebind_add(EvalState& state, ast::Expression target, ast::Binary sum) {
    // The left operand is read before the right one runs, so a right side that reassigns `x` does
    // not alter the value already taken.
    Value left = QTRY(eval_expression(state, sum.lhs()));
    Value right = QTRY(eval_expression(state, sum.rhs()));
    state.touched_scopes = true;
    // Until this point both `left` and the variable hold the value. Storing none leaves `left` as
    // the only holder of the two. A failed lookup or refused write is passed over here, since
    // `access_place` below reports it.
    if (grows_in_place(left, right))
        if (auto binding = scopes_get_mut(state.scopes, target.to<ast::Ident>().text().view()))
            if (auto place = binding_write(**binding)) **place = Value(NoneValue{});
    // For pairs that `grows_in_place` rejects the variable was not emptied, so a failing `x = x +
    // y` leaves `x` as it was.
    auto added = ops::add(std::move(left), std::move(right));
    if (!added) return hinted_error_at_span(sum.span(), std::move(added).error());
    // The sum is added by hand instead of through `eval_expression`, so its span and its trace
    // have to be supplied here.
    Value value = value_spanned(std::move(*added), sum.span());
    if (state.inspected && *state.inspected == sum.span()) state.trace(value);
    Value* place = QTRY(access_place(state, target));
    *place = std::move(value);
    return Value(NoneValue{});
}

}  // namespace

using StoreStep = DiagResult<void> (*)(EvalState& state, ast::Expression target, Value value);
// Defined in binding.cpp, which declares the `StoreStep` alias again. The alias is a plain
// function pointer type, so both declarations name one function, and a change to the signature has
// to be made in both files.
DiagResult<void> destructure_with(EvalState& state, ast::BindingPattern pattern, Value value,
                                  StoreStep store);

// Runs a mutating method on the receiver's place: (true, result). A receiver
// that is neither an array nor a dictionary comes back as a copy, (false,
// receiver), and the call goes on as an ordinary method call.
DiagResult<std::pair<bool, Value>> call_mutating_method(EvalState& state, ast::Expression target,
                                                        std::string_view name, Arguments args,
                                                        NodeSpan span) {
    // A receiver that is only read needs no place: `array.push(a, 1)` calls
    // the type's function, and a library name is no variable to write.
    if (std::optional<Value> peeked = peek_path(state, target);
        peeked && !peeked->is<Array>() && !peeked->is<Dictionary>()) {
        // The peek neither warned nor traced, so the receiver is evaluated again in the ordinary
        // way. Nothing runs twice, because `peek_path` yields a value only for names and field
        // accesses.
        Value value = QTRY(eval_expression(state, target));
        return std::pair<bool, Value>(false, std::move(value));
    }
    // Reached for arrays, dictionaries and receivers the peek could not read. An unknown name gets
    // its error here, and `f().push(1)` is refused as a temporary value.
    Value* place = QTRY(access_place(state, target));
    if (auto* array_value = place; array_value->is<Array>()) {
        Array& array = mutable_as<Array>(*array_value);
        Value result = NoneValue{};
        if (name == "push") {
            Value value = QTRY(expect_positional<Castable<Value>>(args, "value"));
            QTRY(finish_arguments(std::move(args)));
            array_push_in_place(array, std::move(value));
        } else if (name == "pop") {
            QTRY(finish_arguments(std::move(args)));
            result = QTRY(result_at_span(array_pop_in_place(array), span));
        } else if (name == "insert") {
            int64_t index = QTRY(expect_positional<Castable<int64_t>>(args, "index"));
            Value value = QTRY(expect_positional<Castable<Value>>(args, "value"));
            QTRY(finish_arguments(std::move(args)));
            QTRY(result_at_span(array_insert_in_place(array, index, std::move(value)), span));
        } else {
            // The remaining name is `remove`, because `eval_field_call` passes on only `push`,
            // `pop`, `insert` and `remove`. A further mutating method would need its own branch
            // above this one.
            int64_t index = QTRY(expect_positional<Castable<int64_t>>(args, "index"));
            // Must be taken before `finish_arguments`, which would otherwise still see `default`
            // among the arguments.
            auto fallback = QTRY(take_named<Castable<Value>>(args, "default"));
            QTRY(finish_arguments(std::move(args)));
            result = QTRY(
                result_at_span(array_remove_in_place(array, index, std::move(fallback)), span));
        }
        return std::pair<bool, Value>(true, std::move(result));
    }
    if (place->is<Dictionary>()) {
        Dictionary& dict = mutable_as<Dictionary>(*place);
        if (name == "insert") {
            SharedString key = QTRY(expect_positional<Castable<SharedString>>(args, "key"));
            Value value = QTRY(expect_positional<Castable<Value>>(args, "value"));
            QTRY(finish_arguments(std::move(args)));
            dictionary_insert(dict, std::move(key), std::move(value));
            return std::pair<bool, Value>(true, Value(NoneValue{}));
        }
        if (name == "remove") {
            SharedString key = QTRY(expect_positional<Castable<SharedString>>(args, "key"));
            auto fallback = QTRY(take_named<Castable<Value>>(args, "default"));
            QTRY(finish_arguments(std::move(args)));
            Value removed = QTRY(
                result_at_span(dictionary_remove(dict, key.view(), std::move(fallback)), span));
            return std::pair<bool, Value>(true, std::move(removed));
        }
        // Dictionaries have no `push` or `pop`, so those two end here.
        return no_method(*place, name, span);
    }
    // Gets here when the peek could not read the receiver but its place exists, as in
    // `a.at(0).insert(1)` where the element is a string.
    return std::pair<bool, Value>(false, *place);
}

DiagResult<Value> eval_assignment(EvalState& state, ast::Binary node) {
    // Recognises `x = x + y` by comparing the two names as text. Both must be bare identifiers and
    // the sum must stand directly on the right: `x = (x + y)` takes the general path.
    if (node.op() == ast::BinaryOperator::Assign && node.lhs().kind() == SyntaxKind::Ident &&
        node.rhs().kind() == SyntaxKind::Binary) {
        auto sum = node.rhs().to<ast::Binary>();
        if (sum.op() == ast::BinaryOperator::Add && sum.lhs().kind() == SyntaxKind::Ident &&
            sum.lhs().to<ast::Ident>().text().view() == node.lhs().to<ast::Ident>().text().view())
            return eval_rebind_add(state, node.lhs(), sum);
    }
    // The right side runs before the left is resolved, so its error comes first and no place
    // pointer is held while program code executes.
    Value right = QTRY(eval_expression(state, node.rhs()));
    ast::Expression lhs = node.lhs();
    ast::BinaryOperator op = node.op();
    // A plain assignment to a field inserts, so `d.new = 1` can create a key. The compound
    // operators need an old value and go through `access_place` instead.
    if (op == ast::BinaryOperator::Assign && lhs.kind() == SyntaxKind::FieldAccess) {
        auto access = lhs.to<ast::FieldAccess>();
        Dictionary* dict = QTRY(access_dictionary(state, access));
        dictionary_insert(*dict, access.field().text(), std::move(right));
        return Value(NoneValue{});
    }
    Value* place = QTRY(access_place(state, lhs));
    if (op == ast::BinaryOperator::Assign) {
        *place = std::move(right);
        return Value(NoneValue{});
    }
    // The old value is moved out, not copied, so the operator can reuse its storage when nothing
    // else shares it. For `x += 2` with `x` at 3, `old` is 3, the place briefly holds none, and 5
    // is stored at the end.
    Value old = std::exchange(*place, Value(NoneValue{}));
    HintedMessageResult<Value> result;
    switch (op) {
        case ast::BinaryOperator::AddAssign:
            result = ops::add(std::move(old), std::move(right));
            break;
        case ast::BinaryOperator::SubAssign:
            result = ops::sub(std::move(old), std::move(right));
            break;
        case ast::BinaryOperator::MulAssign:
            result = ops::mul(std::move(old), std::move(right));
            break;
        // Stands for division: plain assignment has returned above and the other compound
        // operators have their own cases.
        default:
            result = ops::div(std::move(old), std::move(right));
            break;
    }
    if (!result) return hinted_error_at_span(node.span(), std::move(result).error());
    *place = std::move(*result);
    return Value(NoneValue{});
}

DiagResult<Value> eval_destruct_assignment(EvalState& state, ast::DestructAssignment node) {
    // The whole right side is computed before the first write, which makes swaps work. With `a` at
    // 1 and `b` at 2, `(a, b) = (b, a)` first builds `(2, 1)` and then stores 2 in `a` and 1 in
    // `b`.
    Value value = QTRY(eval_expression(state, node.value()));
    QTRY(destructure_with(state, node.pattern(), std::move(value), &assign_pattern_target));
    return Value(NoneValue{});
}

}  // namespace quorel::eval
