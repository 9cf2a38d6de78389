#pragma once
// Show rules: which elements a rule transforms and what it does to them.
#include <cstdint>
#include <optional>
#include <variant>

#include "quorel/foundations/selector.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// In order: replace by content, call a function, apply a style list.
using ShowTransform = std::variant<Content, Function, Styles>;

struct ShowRule {
    std::optional<Selector> selector;  // absent: the rule selects nothing
    ShowTransform transform;
    NodeSpan span = NodeSpan::detached();

    ShowRule(std::optional<Selector> selector, ShowTransform transform, NodeSpan span)
        : selector(std::move(selector)), transform(std::move(transform)), span(span) {}
};

// A show-rule entry, not outside.
StyleEntry make_show_rule(std::optional<Selector> selector, ShowTransform transform, NodeSpan span);

struct PassContext;
struct Context;

// What the rule does to one match: its content, the function's result for
// the match (under `context`; errors of a rule with a selector carry a show
// trace entry naming the element), or the match under its style list. A
// result with a detached span gets the rule's span.
DiagResult<Content> apply_show_transformation(const ShowRule& rule, PassContext& engine,
                                              const Context& context, Content target);

// A failed show rule's errors wait in the sink; its element shows as nothing.
Content delay_show_result(PassContext& engine, DiagResult<Content> result);

}  // namespace quorel
