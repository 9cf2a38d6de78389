#pragma once
// Textual runs: regular-expression show rules over the text of several
// elements, and the hand-over of unmatched runs to paragraphs.
#include <optional>
#include <span>
#include <string_view>

#include "quorel/foundations/style_recipe.hpp"
#include "state.hpp"

namespace quorel::realize {

struct TextMatch {
    std::size_t offset = 0;
    SharedString text;
    RecipeIndex index = 0;
    const ShowRule* rule = nullptr;
    StyleChain chain;
};

// The leftmost non-empty match of any regex rule in force, ties to the
// innermost rule; revoked rules are passed over.
DiagResult<std::optional<TextMatch>> leftmost_regex_match(std::string_view text, StyleChain chain);
// The finisher of the textual rule.
DiagResult<void> regex_show_rule_matches(RealizeState& state, std::size_t start);
DiagResult<void> apply_regex_match(RealizeState& state, std::span<const RealizedPair> run,
                                   const TextMatch& match);

}  // namespace quorel::realize
