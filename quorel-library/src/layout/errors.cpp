/*
 * Packs a message and its hints into one list, message first, and renders the unexpected-keys
 * error as a plain string, or as nullopt when there are no such keys.
 */
#include "quorel/layout/errors.hpp"

#include "quorel/foundations/messages.hpp"

namespace quorel {

HintedTexts hinted_texts(std::string_view message, std::initializer_list<std::string_view> hints) {
    // The extra 1 is the message's place.
    HintedTexts texts = HintedTexts::with_capacity(1 + hints.size());
    texts.push_back(SharedString(message));
    for (std::string_view hint : hints) texts.push_back(SharedString(hint));
    return texts;
}

std::optional<std::string> unexpected_keys_message(
    std::span<const std::string_view> left,
    std::optional<std::span<const std::string_view>> valid) {
    if (left.empty()) return std::nullopt;
    return unexpected_keys(left, valid).str();
}

}  // namespace quorel
