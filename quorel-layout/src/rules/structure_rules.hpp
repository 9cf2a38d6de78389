#pragma once
// The paged rules of the document's structure: headings, the title, quotes,
// footnotes and their entries, and links.

namespace quorel {
class NativeRuleMap;  // foundations/native_rules.hpp
}  // namespace quorel

namespace quorel::layout {

void register_structure_rules(NativeRuleMap& map);

}  // namespace quorel::layout
