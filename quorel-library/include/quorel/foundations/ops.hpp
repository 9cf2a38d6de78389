#pragma once
// The arithmetic and logic of the language and the joining of values. Every
// operation takes its operands over; storage that no one else holds (strings,
// arrays, dictionaries, argument lists) is extended in place. Failures are one
// message naming the operands' types; failures of called operations (count
// casts, repetitions, alignment sums, date differences) pass through.
#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/foundations/value_compare.hpp"

namespace quorel {

HintedMessageResult<Value> op_pos(Value value);
HintedMessageResult<Value> op_neg(Value value);
HintedMessageResult<Value> op_not(Value value);

HintedMessageResult<Value> op_add(Value left, Value right);
HintedMessageResult<Value> op_sub(Value left, Value right);
HintedMessageResult<Value> op_mul(Value left, Value right);
HintedMessageResult<Value> op_div(Value left, Value right);

// Both operands are already evaluated; short-circuiting is the caller's.
HintedMessageResult<Value> op_and(Value left, Value right);
HintedMessageResult<Value> op_or(Value left, Value right);

HintedMessageResult<Value> op_in(Value left, Value right);
HintedMessageResult<Value> op_not_in(Value left, Value right);

// What a code block or loop makes of consecutive values: addition without
// the numeric, length, stroke, date and alignment rows.
MessageResult<Value> join_values(Value left, Value right);
// The same with the result type of the other operators, for folds.
HintedMessageResult<Value> op_join(Value left, Value right);

// The content repeated `count` times as one sequence; fails before
// allocating when the count is beyond what a document can hold.
MessageResult<Content> content_repeat(const Content& content, uint64_t count);

}  // namespace quorel
