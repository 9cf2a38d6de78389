/*
 * Finds the scope with the members of a type. The list of pairs is spread at compile time into an
 * array indexed by type id, so type_scope needs one lookup and one indirect call. Scopes are not
 * built until their type is first asked for, and are then kept. Types without a row share one
 * empty scope, so callers get a valid reference either way.
 */
#include "quorel/foundations/type_scopes.hpp"

#include <array>
#include <utility>

#include "quorel/foundations/args_type.hpp"
#include "quorel/foundations/array_methods.hpp"
#include "quorel/foundations/content_scope.hpp"
#include "quorel/foundations/datetime_scope.hpp"
#include "quorel/foundations/decimal_scope.hpp"
#include "quorel/foundations/float.hpp"
#include "quorel/foundations/func_scope.hpp"
#include "quorel/foundations/int.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/foundations/str_scope.hpp"
#include "quorel/foundations/version.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/state.hpp"
#include "quorel/symbols/symbol_scope.hpp"
#include "quorel/visualize/color_scope.hpp"
#include "quorel/visualize/gradient.hpp"

namespace quorel {

namespace {

using ScopeBuilder = const Scope& (*)();

// Keeps a scope that its builder returns by value, built once on first use.
template <Scope (*Build)()>
const Scope& kept() {
    // The builder is a template argument, so each builder has its own static here, initialised
    // once even if several threads arrive together. Rows that name the same builder share one
    // scope, as the types with only a constructor do.
    static const Scope scope = Build();
    return scope;
}

// One line per type with members; each builder keeps its scope for the life
// of the process.
constexpr std::pair<NativeTypeId, ScopeBuilder> builders[] = {
    {NativeTypeId::int_, &kept<build_int_scope>},
    {NativeTypeId::float_, &kept<build_float_scope>},
    {NativeTypeId::length, &kept<build_length_scope>},
    {NativeTypeId::angle, &kept<build_angle_scope>},
    {NativeTypeId::ratio, &kept<build_ratio_scope>},
    {NativeTypeId::relative, &kept<build_relative_scope>},
    {NativeTypeId::fraction, &kept<build_fraction_scope>},
    {NativeTypeId::color, &kept<build_color_scope>},
    {NativeTypeId::gradient, &kept<build_gradient_scope>},
    {NativeTypeId::symbol, &kept<build_symbol_scope>},
    {NativeTypeId::str, &kept<build_str_scope>},
    {NativeTypeId::bytes, &kept<build_bytes_scope>},
    {NativeTypeId::version, &kept<build_version_scope>},
    {NativeTypeId::datetime, &kept<build_datetime_scope>},
    {NativeTypeId::decimal, &kept<build_decimal_scope>},
    {NativeTypeId::duration, &kept<build_duration_scope>},
    {NativeTypeId::array, &array_method_scope},
    {NativeTypeId::dictionary, &dictionary_method_scope},
    {NativeTypeId::function, &function_type_scope},
    {NativeTypeId::arguments, &arguments_type_scope},
    {NativeTypeId::alignment, &kept<build_alignment_scope>},
    {NativeTypeId::direction, &kept<build_direction_scope>},
    {NativeTypeId::selector, &selector_type_scope},
    {NativeTypeId::content, &content_type_scope},
    {NativeTypeId::location, &kept<build_location_scope>},
    {NativeTypeId::counter, &kept<build_counter_scope>},
    {NativeTypeId::state, &kept<build_state_scope>},
    // A constructor and no other members.
    {NativeTypeId::tiling, &kept<empty_member_scope>},
    {NativeTypeId::regex, &kept<empty_member_scope>},
    {NativeTypeId::label, &kept<empty_member_scope>},
    {NativeTypeId::stroke, &kept<empty_member_scope>},
    {NativeTypeId::type, &kept<empty_member_scope>},
};

// The array starts out null, and only listed types get a builder. If an id were listed twice, the
// later row would win. Because `table` is computed at compile time, an id beyond the array would
// stop the build.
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

// A null entry stands for a type without a row, such as none, auto or bool, and leads to the
// shared empty scope.
const Scope& type_scope(Type type) {
    ScopeBuilder builder = table[static_cast<std::size_t>(type.record().id)];
    return builder ? builder() : no_members();
}

}  // namespace quorel
