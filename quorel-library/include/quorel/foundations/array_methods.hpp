#pragma once
// The native records of the array and dictionary methods in the order their
// type scopes list them, and the native entries whose bodies need no call
// into the evaluator. Entries read their arguments, finish the list, then run.
#include <span>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

std::span<const NativeFuncRecord> array_method_records();
const Scope& array_method_scope();
std::span<const NativeFuncRecord> dictionary_method_records();
const Scope& dictionary_method_scope();
const NativeFuncRecord& repr_func_record();
// The constructors `array(value)` and `dictionary(value)`.
const NativeFuncRecord& array_constructor_record();
const NativeFuncRecord& dictionary_constructor_record();

// repr(value)
DiagResult<Value> native_repr(Arguments args);
// range(start, end, step:), also bound globally.
DiagResult<Value> native_array_range(Arguments args);
// self.insert(index, value) on its own copy: none.
DiagResult<Value> native_array_insert(Arguments args);
// self.at(index, default:)
DiagResult<Value> native_array_at(Arguments args);
// self.at(key, default:) and self.remove(key, default:) on dictionaries.
DiagResult<Value> native_dictionary_at(Arguments args);
DiagResult<Value> native_dictionary_remove(Arguments args);

}  // namespace quorel
