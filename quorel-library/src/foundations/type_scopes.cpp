#include "quorel/foundations/type_scopes.hpp"

#include <array>
#include <utility>

#include "quorel/foundations/array_methods.hpp"
#include "quorel/foundations/func_scope.hpp"

namespace quorel {

namespace {

using ScopeBuilder = const Scope& (*)();

// One line per type with members; each builder keeps its scope for the life
// of the process.
constexpr std::pair<NativeTypeId, ScopeBuilder> builders[] = {
    {NativeTypeId::array, &array_method_scope},
    {NativeTypeId::dictionary, &dictionary_method_scope},
    {NativeTypeId::function, &function_type_scope},
};

constexpr std::array<ScopeBuilder, native_type_count> builder_table() {
    std::array<ScopeBuilder, native_type_count> table{};
    for (const auto& [id, builder] : builders) table[static_cast<std::size_t>(id)] = builder;
    return table;
}
constexpr auto table = builder_table();

const Scope& no_members() {
    static const Scope scope;
    return scope;
}

}  // namespace

const Scope& type_scope(Type type) {
    ScopeBuilder builder = table[static_cast<std::size_t>(type.record().id)];
    return builder ? builder() : no_members();
}

}  // namespace quorel
