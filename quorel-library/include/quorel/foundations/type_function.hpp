#pragma once
// `type(value)` and the constructors of types: a type value is called
// through the constructor its type registers.
#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/type.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// The type of a value; a dynamic value names its own.
Type type_of_value(const Value& value);

// The native entry of `type`: one required positional value, nothing else.
DiagResult<Value> construct_type(Arguments args);
const NativeFuncRecord& type_function_record();

// The type's constructor as a function value, or "type {} does not have a
// constructor" with the type's long name.
MessageResult<Function> type_constructor(Type type);
// Each type with a constructor registers it once, while the library is
// assembled; `type` and `label` are registered from the start.
void register_type_constructor(NativeTypeId type, const NativeFuncRecord& constructor);

}  // namespace quorel
