#pragma once
// Labels built from strings: `label("name")`.
#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// Interns any non-empty text; "label name must not be empty" otherwise.
MessageResult<Label> label_from_text(SharedString text);

// The native entry of the label constructor: one required positional string.
// Extra arguments are refused before the name is looked at.
DiagResult<Value> construct_label(Arguments args);
const NativeFuncRecord& label_constructor_record();

}  // namespace quorel
