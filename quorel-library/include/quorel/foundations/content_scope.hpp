#pragma once
// The methods of the `content` type: `func`, `has`, `at`, `fields`, `location`.
#include "quorel/foundations/scope.hpp"

namespace quorel {

const Scope& content_type_scope();

}  // namespace quorel
