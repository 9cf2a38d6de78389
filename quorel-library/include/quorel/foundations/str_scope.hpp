#pragma once
// The members of the `str` and `bytes` types, in the order their scopes list
// them, each with its parameter list and result.
#include <span>

#include "quorel/foundations/func.hpp"
#include "quorel/foundations/scope.hpp"

namespace quorel {

std::span<const NativeFuncRecord> str_method_records();
Scope build_str_scope();
std::span<const NativeFuncRecord> bytes_method_records();
Scope build_bytes_scope();

}  // namespace quorel
