#pragma once
// The language side of decimals: the constructor's input cast, the
// constructor itself (with the float-literal warning) and the type's scope.
#include <cstdint>
#include <variant>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/decimal.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

struct PassContext;
struct Context;

// What the constructor accepts, in cast order; booleans arrive as 1 and 0,
// symbols as their text.
using DecimalInput = std::variant<Decimal, SharedString, int64_t, double>;

// decimal, int, bool, float or str (a symbol counts as its text).
HintedMessageResult<DecimalInput> cast_decimal_input(Value value);

// Reads the input as `cast_decimal_input` does, for the argument readers.
struct DecimalInputCast {
    using Output = DecimalInput;
    static bool can_cast(const Value& value);
    static HintedMessageResult<DecimalInput> cast_from_value(Value value) {
        return cast_decimal_input(std::move(value));
    }
};

// A float written as a literal directly at `span` in a loaded file warns
// first; the conversion runs either way. Errors are at `span`.
DiagResult<Decimal> construct_decimal(PassContext& engine, DecimalInput input, NodeSpan span);

// decimal(value)
DiagResult<Value> decimal_constructor(PassContext& engine, const Context& context, Arguments& args);
const NativeFuncRecord& decimal_constructor_record();

// Decimals have no methods: the empty scope.
Scope build_decimal_scope();

}  // namespace quorel
