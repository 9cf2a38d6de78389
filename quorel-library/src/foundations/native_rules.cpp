/*
 * Keeps the built-in show rules, looked up by element and output target, and applies them. The map
 * is filled once through registration, which treats a second rule for the same pair as an error;
 * later, lookup finds a rule and application checks that it fits the content before calling it.
 */
#include "quorel/foundations/native_rules.hpp"

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <string>
#include <utility>

#include "quorel/foundations/context.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/query/metadata.hpp"
#include "quorel/query/state.hpp"
#include "quorel/text/raw/raw.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

struct NativeRuleMap::Table {
    using Key = std::pair<const ElementRecord*, uint8_t>;
    // Elements are told apart by the address of their record, so a record must stay at one address
    // for as long as the map is used.
    absl::flat_hash_map<Key, NativeRule> rules;
};

NativeRuleMap::NativeRuleMap() : rules_(std::make_unique<Table>()) {}
NativeRuleMap::~NativeRuleMap() = default;
// Copies the table itself, so later inserts into one map do not show in the other. A moved-from
// source has no table and yields an empty one.
NativeRuleMap::NativeRuleMap(const NativeRuleMap& other)
    : rules_(std::make_unique<Table>(other.rules_ ? *other.rules_ : Table{})) {}
NativeRuleMap& NativeRuleMap::operator=(const NativeRuleMap& other) {
    // Builds a full copy first and then moves it in, so a failed allocation leaves the target as
    // it was.
    if (this != &other) *this = NativeRuleMap(other);
    return *this;
}
// Leaves the source without a table; insert, find and size each handle that state.
NativeRuleMap::NativeRuleMap(NativeRuleMap&& other) noexcept = default;
NativeRuleMap& NativeRuleMap::operator=(NativeRuleMap&& other) noexcept = default;

std::optional<NativeRule> NativeRuleMap::insert(const ElementRecord& element, Target target,
                                                NativeRuleFn rule) {
    if (!rules_) rules_ = std::make_unique<Table>();
    auto [at, fresh] = rules_->rules.try_emplace(Table::Key{&element, static_cast<uint8_t>(target)},
                                                 NativeRule{&element, rule});
    if (fresh) return std::nullopt;
    // The old rule is saved before being overwritten, so the caller can tell a replacement from a
    // first insert.
    NativeRule replaced = at->second;
    at->second = NativeRule{&element, rule};
    return replaced;
}

const NativeRule* NativeRuleMap::find(const ElementRecord* element, Target target) const {
    if (!rules_) return nullptr;
    auto at = rules_->rules.find(Table::Key{element, static_cast<uint8_t>(target)});
    // The pointer leads into the hash table and is valid only until a later insert makes the table
    // grow.
    return at == rules_->rules.end() ? nullptr : &at->second;
}

std::size_t NativeRuleMap::size() const noexcept {
    return rules_ ? rules_->rules.size() : 0;
}

std::optional<NativeRule> register_native_rule(NativeRuleMap& map, const ElementRecord& element,
                                               Target target, NativeRuleFn rule) {
    std::optional<NativeRule> replaced = map.insert(element, target, rule);
    // Where insert alone would replace quietly, registration reports any earlier rule, naming the
    // element and the target.
    if (replaced)
        throw_internal_error("duplicate native show rule for `" + std::string(element.name) +
                             "` on " + (target == Target::Paged ? "Paged" : "Html") + " target");
    return replaced;
}

const NativeRule* native_rule_lookup(const NativeRuleMap& map, Target target,
                                     const ElementRecord* element) {
    return map.find(element, target);
}

DiagResult<Content> apply_native_rule(const NativeRule& rule, const Content& content,
                                      PassContext& engine, const StyleChain& styles) {
    // A rule expects the element it was registered for, so a mismatch is stopped before the call.
    if (content.record() != rule.element)
        throw_internal_error("apply_native_rule: the rule of `" + std::string(rule.element->name) +
                             "` given a `" + std::string(content.element().name) + "`");
    return rule.rule(content, engine, styles);
}

NativeRuleMap new_native_rule_map() {
    NativeRuleMap map;
    const std::pair<const ElementRecord*, NativeRuleFn> rules[] = {
        {&ContextElem::record(), &show_context},
        {&CounterDisplayElem::record(), &show_counter_display},
        // Elements that only carry data show nothing.
        {&CounterUpdateElem::record(), &show_nothing},
        {&StateUpdateElem::record(), &show_nothing},
        {&MetadataElem::record(), &show_nothing},
    };
    // These five elements behave alike for both targets, which makes ten entries. The two raw
    // rules below are for paged output only, so looking them up for Html finds nothing.
    for (const auto& [element, rule] : rules)
        for (Target target : {Target::Paged, Target::Html})
            register_native_rule(map, *element, target, rule);
    register_native_rule(map, RawElem::record(), Target::Paged, &raw_show_rule);
    register_native_rule(map, RawLineElem::record(), Target::Paged, &raw_line_show_rule);
    return map;
}

}  // namespace quorel
