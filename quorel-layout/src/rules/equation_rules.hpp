#pragma once
// The paged rule of the equation: a block over display layout, an inline
// element over inline layout.

namespace quorel {
class NativeRuleMap;  // foundations/native_rules.hpp
}  // namespace quorel

namespace quorel::layout {

void register_equation_rules(NativeRuleMap& map);

}  // namespace quorel::layout
