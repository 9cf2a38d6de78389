#pragma once
// The members of each built-in type (`str.from-unicode`, `array.range`,
// the methods found through a value): one scope per type, built on first use.
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/type.hpp"

namespace quorel {

// Empty for a type without members.
const Scope& type_scope(Type type);

}  // namespace quorel
