#pragma once
// The first section of the global scope: the basic types, the functions
// that work on any value (repr, panic, assert, eval, plugin) and the modules
// `calc` and `sys`.
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/utils/inline_bit_set.hpp"

namespace quorel {

// Feature bits of a library build.
inline constexpr std::size_t html_feature = 0;
inline constexpr std::size_t a11y_extras_feature = 1;

const NativeFuncRecord& panic_record();
const NativeFuncRecord& assert_record();  // its scope holds `eq`, then `ne`
const NativeFuncRecord& assert_eq_record();
const NativeFuncRecord& assert_ne_record();
const NativeFuncRecord& eval_record();
const NativeFuncRecord& plugin_record();

// `sys`: `version` (0.14.2, the language this compiler implements) and the
// `inputs` the library was built with, shared.
Module build_sys_module(Dictionary inputs);

// Stamps the foundations category on what it adds and clears the category
// at the end.
void foundations_define(Scope& scope, Dictionary inputs, const InlineBitSet& features);

}  // namespace quorel
