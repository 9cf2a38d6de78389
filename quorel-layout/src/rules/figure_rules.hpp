#pragma once
// The paged rules of figures, their captions and references.
#include "quorel/foundations/native_rules.hpp"

namespace quorel::layout {

void register_figure_rules(NativeRuleMap& map);

}  // namespace quorel::layout
