#pragma once
// The paged rules of the grid family: `grid` and `table` become breakable
// blocks around the grid layouter; a cell becomes its body with the inset
// and alignment its grid resolved for it.
#include "quorel/foundations/native_rules.hpp"

namespace quorel::layout {

void register_grid_rules(NativeRuleMap& map);

}  // namespace quorel::layout
