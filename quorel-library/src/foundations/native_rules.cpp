#include "quorel/foundations/native_rules.hpp"

#include <string>

#include "quorel/foundations/context.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/query/metadata.hpp"
#include "quorel/query/state.hpp"
#include "quorel/text/raw/raw.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

std::optional<NativeRule> NativeRuleMap::insert(const ElementRecord& element, Target target,
                                                NativeRuleFn rule) {
    auto [at, fresh] =
        rules_.try_emplace(Key{&element, static_cast<uint8_t>(target)}, NativeRule{&element, rule});
    if (fresh) return std::nullopt;
    NativeRule replaced = at->second;
    at->second = NativeRule{&element, rule};
    return replaced;
}

const NativeRule* NativeRuleMap::find(const ElementRecord* element, Target target) const {
    auto at = rules_.find(Key{element, static_cast<uint8_t>(target)});
    return at == rules_.end() ? nullptr : &at->second;
}

std::optional<NativeRule> register_native_rule(NativeRuleMap& map, const ElementRecord& element,
                                               Target target, NativeRuleFn rule) {
    std::optional<NativeRule> replaced = map.insert(element, target, rule);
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
    for (const auto& [element, rule] : rules)
        for (Target target : {Target::Paged, Target::Html})
            register_native_rule(map, *element, target, rule);
    register_native_rule(map, RawElem::record(), Target::Paged, &raw_show_rule);
    register_native_rule(map, RawLineElem::record(), Target::Paged, &raw_line_show_rule);
    return map;
}

}  // namespace quorel
