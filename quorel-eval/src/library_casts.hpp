#pragma once
// The two shared casts the evaluator uses. Their header also defines the
// `eval` mode enumeration that the pass context defines, so the two cannot be
// included together yet; these declarations stand in for it.
#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// A function unchanged; a type's constructor; a symbol's function.
HintedMessageResult<Function> cast_to_function(Value value);
// A string, or a symbol's current text.
HintedMessageResult<SharedString> cast_value_to_str(Value value);

}  // namespace quorel
