#pragma once
// The paged rules of citations, the bibliography and the display elements of
// formatted citations.

namespace quorel {
class NativeRuleMap;  // foundations/native_rules.hpp
}  // namespace quorel

namespace quorel::layout {

void register_bibliography_rules(NativeRuleMap& map);

}  // namespace quorel::layout
