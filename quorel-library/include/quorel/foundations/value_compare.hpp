#pragma once
// Equality and order of values: the one structural equality that testing,
// searching, deduplicating, dictionaries and argument lists use, the partial
// order behind sorting, minimum and maximum, and the six comparison
// operators. Nested arrays are walked without recursion, so any depth is safe.
#include <compare>
#include <optional>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// Never fails. Unrelated kinds are unequal; gradients, tilings and styles are
// unequal even to themselves; NaN equals nothing.
bool values_equal(const Value& a, const Value& b);

// Only the pairs that have an order; every other pair fails with "cannot
// compare {} and {}" (type names), or "cannot compare {} with {}" (reprs)
// for lengths without a common basis and for NaN.
MessageResult<std::strong_ordering> compare_values(const Value& a, const Value& b);

MessageResult<std::strong_ordering> order_lengths(Length a, Length b);
MessageResult<std::strong_ordering> order_relatives(Relative a, Relative b);
MessageResult<std::strong_ordering> order_floats(double a, double b);

// Whether `needle` is in `container`: a substring, a dictionary key, a name
// bound in a module, a regex match, or an equal array element. Nothing for
// the other pairs. A regex search can fail (see `regex_search`).
MessageResult<std::optional<bool>> values_contain(const Value& needle, const Value& container);

// The comparison operators take their operands over.
HintedMessageResult<Value> op_eq(Value left, Value right);
HintedMessageResult<Value> op_neq(Value left, Value right);
HintedMessageResult<Value> op_lt(Value left, Value right);
HintedMessageResult<Value> op_leq(Value left, Value right);
HintedMessageResult<Value> op_gt(Value left, Value right);
HintedMessageResult<Value> op_geq(Value left, Value right);

}  // namespace quorel
