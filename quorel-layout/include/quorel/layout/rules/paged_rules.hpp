#pragma once
// The native show rules of paged output: what realization puts in place of
// an element that no show rule of the document claimed. Text-level elements
// become their body with one more text property; layout elements become a
// block whose body is the element with its own layout routine.

namespace quorel {
class NativeRuleMap;  // foundations/native_rules.hpp
}  // namespace quorel

namespace quorel::layout {

// Adds the paged rules of this library's elements, each under (element,
// paged). Registering one twice is a fault of this list and throws.
void register_paged_rules(NativeRuleMap& map);

}  // namespace quorel::layout
