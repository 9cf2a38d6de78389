#pragma once
// The paged rules of figures, their captions and references.

namespace quorel {
class NativeRuleMap;  // foundations/native_rules.hpp
}  // namespace quorel

namespace quorel::layout {

void register_figure_rules(NativeRuleMap& map);

}  // namespace quorel::layout
