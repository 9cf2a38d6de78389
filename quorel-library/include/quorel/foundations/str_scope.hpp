#pragma once
// The members of the `str` type, in the order its scope lists them. The
// pattern methods that need matches as values (`match`, `matches`, `trim`)
// are not bound yet.
#include <span>

#include "quorel/foundations/func.hpp"
#include "quorel/foundations/scope.hpp"

namespace quorel {

std::span<const NativeFuncRecord> str_method_records();
Scope build_str_scope();

}  // namespace quorel
