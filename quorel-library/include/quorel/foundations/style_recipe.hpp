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
StyleEntry make_show_rule(std::optional<Selector> selector, ShowTransform transform,
                          NodeSpan span);

// Applies a content or style-list transformation to a match; a result with
// a detached span gets the rule's span. Calling a function transformation
// needs the evaluator, so that case answers nothing here.
std::optional<Content> apply_show_transformation_static(const ShowRule& rule, Content target);

}  // namespace quorel
