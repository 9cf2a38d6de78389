#pragma once
// Show rules: which elements a rule transforms and what it does to them.
#include <atomic>
#include <cstdint>
#include <optional>
#include <variant>

#include "quorel/foundations/styles.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// Until selectors exist, a show rule selects the elements of one kind; the
// selector code replaces this with its own value (matching, hashing and
// debug text go through the three functions below).
struct RecipeSelector {
    const ElementRecord* element = nullptr;
};
bool recipe_selector_matches(const RecipeSelector& selector, const Content& target);
void hash_recipe_selector(Hasher128& hasher, const RecipeSelector& selector);
void debug_recipe_selector(const RecipeSelector& selector, std::string& out);

// In order: replace by content, call a function, apply a style list.
using ShowTransform = std::variant<Content, Function, Styles>;

struct ShowRule {
    std::optional<RecipeSelector> selector;  // absent: the rule selects nothing
    ShowTransform transform;
    NodeSpan span = NodeSpan::detached();
    std::atomic<int64_t> count{1};

    ShowRule(std::optional<RecipeSelector> selector, ShowTransform transform, NodeSpan span)
        : selector(selector), transform(std::move(transform)), span(span) {}
};

// A show-rule entry, not outside.
StyleEntry make_show_rule(std::optional<RecipeSelector> selector, ShowTransform transform,
                          NodeSpan span);

// Applies a content or style-list transformation to a match; a result with
// a detached span gets the rule's span. Calling a function transformation
// needs the evaluator, so that case answers nothing here.
std::optional<Content> apply_show_transformation_static(const ShowRule& rule, Content target);

}  // namespace quorel
