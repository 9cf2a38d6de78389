/*
 * Adds native functions, native types and plain values to a `Scope` by forwarding to its define
 * methods. `native_func_scope` starts from an empty member scope and defines the records in span
 * order.
 */
#include "quorel/foundations/scope_define.hpp"

namespace quorel {

Binding& scope_define_native_func(Scope& scope, const NativeFuncRecord& record) {
    return scope.define_native_function(record);
}

Binding& scope_define_native_type(Scope& scope, const NativeTypeRecord& record) {
    return scope.define(record.name, Value(Type(record)));
}

Scope native_func_scope(std::span<const NativeFuncRecord> records) {
    Scope scope = empty_member_scope();
    for (const NativeFuncRecord& record : records) scope.define_native_function(record);
    return scope;
}

Binding& scope_define_value(Scope& scope, std::string_view name, Value value) {
    return scope.define(name, std::move(value));
}

}  // namespace quorel
