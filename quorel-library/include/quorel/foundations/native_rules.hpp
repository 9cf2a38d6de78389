#pragma once
// The native show rules: for an element kind and an output target, the
// routine that shows an element no user show rule has claimed. The map is
// built once, when the routine table is, and only read afterwards.
#include <cstddef>
#include <memory>
#include <optional>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/target.hpp"

namespace quorel {

using NativeRuleFn = DiagResult<Content> (*)(const Content& content, PassContext& engine,
                                             const StyleChain& styles);

struct NativeRule {
    const ElementRecord* element = nullptr;
    NativeRuleFn rule = nullptr;
};

class NativeRuleMap {
  public:
    NativeRuleMap();
    ~NativeRuleMap();
    NativeRuleMap(const NativeRuleMap& other);
    NativeRuleMap& operator=(const NativeRuleMap& other);
    NativeRuleMap(NativeRuleMap&& other) noexcept;
    NativeRuleMap& operator=(NativeRuleMap&& other) noexcept;

    // Stores the rule under (element, target); returns the rule it replaced.
    std::optional<NativeRule> insert(const ElementRecord& element, Target target,
                                     NativeRuleFn rule);
    const NativeRule* find(const ElementRecord* element, Target target) const;
    std::size_t size() const noexcept;

  private:
    // A hash map, defined in native_rules.cpp: the many units that pass the
    // map on need not parse it. Empty only in a moved-from map.
    struct Table;
    std::unique_ptr<Table> rules_;
};

// Registering twice for one element and target is a fault of the rule
// lists: "duplicate native show rule for `NAME` on TARGET target".
std::optional<NativeRule> register_native_rule(NativeRuleMap& map, const ElementRecord& element,
                                               Target target, NativeRuleFn rule);
const NativeRule* native_rule_lookup(const NativeRuleMap& map, Target target,
                                     const ElementRecord* element);
// Calls the rule; content of another kind than the rule's is an internal error.
DiagResult<Content> apply_native_rule(const NativeRule& rule, const Content& content,
                                      PassContext& engine, const StyleChain& styles);

// The rules of the library's own elements: `context`, `counter-display`,
// `counter-update`, `state-update` and `metadata` for both targets, `raw`
// and `raw.line` for paged output. Layout adds the other paged rules.
NativeRuleMap new_native_rule_map();

}  // namespace quorel
