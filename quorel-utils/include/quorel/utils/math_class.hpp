#pragma once

#include <cstdint>
#include <optional>

namespace quorel {

// How a character behaves in a formula: spacing and layout rest on it.
enum class MathClass : uint8_t {
    Normal,
    Alphabetic,
    Binary,
    Closing,
    Diacritic,
    Fence,
    GlyphPart,
    Large,
    Opening,
    Punctuation,
    Relation,
    Space,
    Unary,
    Vary,
    Special,
};

// The default class of a character (a few house overrides on top of the
// Unicode math class data); none for characters without one.
std::optional<MathClass> math_class_of(char32_t c) noexcept;

}  // namespace quorel
