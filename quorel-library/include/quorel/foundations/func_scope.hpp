#pragma once
// What can be reached as a field of a function, a type or a module, and
// imported from it; and the two methods of the `function` type.
#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// The members of a function (`table.cell`, `assert.eq`): an element's scope,
// a native record's scope (empty when it has none), none for closures and
// plugin functions. Functions with pre-applied arguments answer for the
// function they wrap.
const Scope* function_scope(const Function& function);

// The scope of a module, a type or a function; none for every other value.
const Scope* value_scope(const Value& value);

// `f.with(..)`: `inner` with `arguments` applied in front of every call's
// own. The result carries the span of `inner`.
Function function_with(Function inner, Arguments arguments);

// The method records, and the scope of the `function` type.
const NativeFuncRecord& function_with_record();
const Scope& function_type_scope();

// The byte strings of a plugin call: every positional item, in order. Each
// item that is not bytes reports the cast error; named items stay.
DiagResult<std::vector<Bytes>> take_all_bytes_arguments(Arguments& args);

// The list a call of a with function passes on: copies of the stored items,
// then the call's own (moved when the call holds them alone). A detached call
// span becomes `inner_span`.
Arguments merge_with_arguments(const FunctionWith& with, Arguments call, NodeSpan inner_span);

}  // namespace quorel
