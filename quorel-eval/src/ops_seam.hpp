/*
 * Passes each operation straight to the matching library function, adding no checks of its own.
 * Operands of the operators and of `join` are taken by value and moved on, so a caller that still
 * needs one must hand in a copy. No source span is passed, so placing a failure in the source is
 * left to the caller.
 */
#pragma once
// The evaluator's names for the library's operators, equality and joining.
#include "quorel/foundations/ops.hpp"
#include "quorel/foundations/value_compare.hpp"

namespace quorel::eval::ops {

inline HintedMessageResult<Value> pos(Value v) {
    return op_pos(std::move(v));
}
inline HintedMessageResult<Value> neg(Value v) {
    return op_neg(std::move(v));
}
// The trailing underscore is needed because `not`, like `and` and `or`, is a reserved token in
// C++.
inline HintedMessageResult<Value> not_(Value v) {
    return op_not(std::move(v));
}
inline HintedMessageResult<Value> add(Value a, Value b) {
    return op_add(std::move(a), std::move(b));
}
inline HintedMessageResult<Value> sub(Value a, Value b) {
    return op_sub(std::move(a), std::move(b));
}
inline HintedMessageResult<Value> mul(Value a, Value b) {
    return op_mul(std::move(a), std::move(b));
}
inline HintedMessageResult<Value> div(Value a, Value b) {
    return op_div(std::move(a), std::move(b));
}
// Both operands are finished values here, so skipping the right side, as in `false and x`, has to
// be decided before this call.
inline HintedMessageResult<Value> and_(Value a, Value b) {
    return op_and(std::move(a), std::move(b));
}
inline HintedMessageResult<Value> or_(Value a, Value b) {
    return op_or(std::move(a), std::move(b));
}
inline HintedMessageResult<Value> eq(Value a, Value b) {
    return op_eq(std::move(a), std::move(b));
}
inline HintedMessageResult<Value> neq(Value a, Value b) {
    return op_neq(std::move(a), std::move(b));
}
inline HintedMessageResult<Value> lt(Value a, Value b) {
    return op_lt(std::move(a), std::move(b));
}
inline HintedMessageResult<Value> leq(Value a, Value b) {
    return op_leq(std::move(a), std::move(b));
}
inline HintedMessageResult<Value> gt(Value a, Value b) {
    return op_gt(std::move(a), std::move(b));
}
inline HintedMessageResult<Value> geq(Value a, Value b) {
    return op_geq(std::move(a), std::move(b));
}
inline HintedMessageResult<Value> in(Value a, Value b) {
    return op_in(std::move(a), std::move(b));
}
inline HintedMessageResult<Value> not_in(Value a, Value b) {
    return op_not_in(std::move(a), std::move(b));
}
inline MessageResult<Value> join(Value a, Value b) {
    return join_values(std::move(a), std::move(b));
}
// Borrows both values and gives a plain bool, unlike `eq`, which consumes its operands and wraps
// the answer in a result.
inline bool equal(const Value& a, const Value& b) {
    return values_equal(a, b);
}

}  // namespace quorel::eval::ops
