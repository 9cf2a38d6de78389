#pragma once
// How the library's builders put natives and values into a scope: a
// binding with the detached span, no deprecation, kind normal and the
// scope's current category, under the record's name (a type's short name,
// `int` and never "integer"). A name already present is replaced in place.
#include <span>
#include <string_view>

#include "quorel/foundations/func.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/type.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// The returned binding stays valid until the scope next changes.
Binding& scope_define_native_func(Scope& scope, const NativeFuncRecord& record);
Binding& scope_define_native_type(Scope& scope, const NativeTypeRecord& record);
Binding& scope_define_value(Scope& scope, std::string_view name, Value value);
// A deduplicating scope of the records' functions in their order: a type's methods.
Scope native_func_scope(std::span<const NativeFuncRecord> records);

}  // namespace quorel
