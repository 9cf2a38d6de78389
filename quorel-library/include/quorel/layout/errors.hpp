#pragma once

// The failure shapes that geometry operations return before a span is known:
// a plain message, or a message with hints (the message first, then each hint
// in the order it was added; never empty). The caller reports them at the span
// of the syntax that asked.

#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorel/utils/shared_string.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

using HintedTexts = SharedVector<SharedString>;

// A hinted failure of one message and the given hints.
HintedTexts hinted_texts(std::string_view message,
                         std::initializer_list<std::string_view> hints = {});

// A plain failure becomes [message, hint]; a success passes unchanged (and the
// hint is dropped with it).
template <class T>
std::expected<T, HintedTexts> message_to_hinted_error(std::expected<T, SharedString> result,
                                                      SharedString hint) {
    if (result) return std::move(*result);
    HintedTexts texts = HintedTexts::with_capacity(2);
    texts.push_back(std::move(result.error()));
    texts.push_back(std::move(hint));
    return std::unexpected(std::move(texts));
}

// Appends one more hint to a failure; a success passes unchanged.
template <class T>
std::expected<T, HintedTexts> append_hint(std::expected<T, HintedTexts> result, SharedString hint) {
    if (!result) result.error().push_back(std::move(hint));
    return result;
}

// The message for keys a dictionary still holds after a cast took the keys it
// knows: `unexpected key "foo", valid keys are "left" and "right"`. Nothing
// when no key is left. Without valid keys the second half is left out.
std::optional<std::string> unexpected_keys_message(
    std::span<const std::string_view> left,
    std::optional<std::span<const std::string_view>> valid = std::nullopt);

}  // namespace quorel
