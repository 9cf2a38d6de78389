#pragma once
// The paged rules of the outline and its entries.

namespace quorel {
class NativeRuleMap;  // foundations/native_rules.hpp
}  // namespace quorel

namespace quorel::layout {

void register_outline_rules(NativeRuleMap& map);

}  // namespace quorel::layout
