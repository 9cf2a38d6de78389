#pragma once
// The operators as the evaluator calls them: one function per operator.
// Everything the evaluator needs of value arithmetic, comparison and joining
// goes through here, so that the library's full operators replace these
// bodies without touching the evaluator.
#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel::eval::ops {

HintedMessageResult<Value> pos(Value value);
HintedMessageResult<Value> neg(Value value);
HintedMessageResult<Value> not_(Value value);
HintedMessageResult<Value> add(Value left, Value right);
HintedMessageResult<Value> sub(Value left, Value right);
HintedMessageResult<Value> mul(Value left, Value right);
HintedMessageResult<Value> div(Value left, Value right);
HintedMessageResult<Value> and_(Value left, Value right);
HintedMessageResult<Value> or_(Value left, Value right);
HintedMessageResult<Value> eq(Value left, Value right);
HintedMessageResult<Value> neq(Value left, Value right);
HintedMessageResult<Value> lt(Value left, Value right);
HintedMessageResult<Value> leq(Value left, Value right);
HintedMessageResult<Value> gt(Value left, Value right);
HintedMessageResult<Value> geq(Value left, Value right);
HintedMessageResult<Value> in(Value left, Value right);
HintedMessageResult<Value> not_in(Value left, Value right);
MessageResult<Value> join(Value left, Value right);
bool equal(const Value& left, const Value& right);

}  // namespace quorel::eval::ops
