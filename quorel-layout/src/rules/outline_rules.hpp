#pragma once
// The paged rules of the outline and its entries.
#include "quorel/foundations/native_rules.hpp"

namespace quorel::layout {

void register_outline_rules(NativeRuleMap& map);

}  // namespace quorel::layout
