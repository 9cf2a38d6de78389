#pragma once

// The failure of a function that needs the context of its call (the styles or
// the location at the place of the call) where the document gives none.

#include <expected>
#include <optional>
#include <utility>

#include "quorel/foundations/context.hpp"
#include "quorel/layout/errors.hpp"

namespace quorel {

// The part of the call's context that a function needs, or the context error
// (`context_error`, with its two hints).
template <class T>
std::expected<T, HintedTexts> require_context(std::optional<T> part) {
    if (part) return std::move(*part);
    return std::unexpected(context_error());
}

}  // namespace quorel
