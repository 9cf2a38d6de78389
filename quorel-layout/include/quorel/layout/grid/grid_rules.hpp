#pragma once
// The paged rules of the grid family: `grid` and `table` become breakable
// blocks around the grid layouter; a cell becomes its body with its inset
// and alignment (its own, else the innermost ones of the chain).
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/sides.hpp"

namespace quorel {
class NativeRuleMap;  // foundations/native_rules.hpp
}  // namespace quorel

namespace quorel::layout {

void register_grid_rules(NativeRuleMap& map);

// The innermost inset the chain sets for the cell element E (`GridCell` or
// `TableCell`), auto when none does. An inner value replaces an outer one
// whole, even when it leaves sides out.
template <class E>
Smart<SidesRel> cell_inset_in(const StyleChain& styles);

}  // namespace quorel::layout
