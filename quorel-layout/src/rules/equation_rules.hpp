#pragma once
// The paged rule of the equation: a block over display layout, an inline
// element over inline layout.
#include "quorel/foundations/native_rules.hpp"

namespace quorel::layout {

void register_equation_rules(NativeRuleMap& map);

}  // namespace quorel::layout
