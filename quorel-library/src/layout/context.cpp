/*
 * Builds the error for a function called where no context is known, by sending an expected that
 * holds nothing but its error through two hint-adding helpers.
 */
#include "quorel/layout/context.hpp"

namespace quorel {

HintedTexts context_required_error() {
    std::expected<int, SharedString> failure =
        std::unexpected(SharedString("can only be used when context is known"));
    auto hinted = append_hint(
        message_to_hinted_error(std::move(failure), "try wrapping this in a `context` expression"),
        "the `context` expression should wrap everything that depends on this function");
    return std::move(hinted.error());
}

}  // namespace quorel
