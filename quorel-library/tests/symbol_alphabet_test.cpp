/*
 * Checks how a math character plus style requests becomes the code points to output. Each table
 * row passes through resolve_math_alphabet, which picks an alphabet from the variant, bold and
 * italic settings, and then through apply_math_alphabet, whose result is drained one code point at
 * a time. Most of the table covers irregular mappings: gaps, fallbacks and characters that stay as
 * they are.
 */
#include <gtest/gtest.h>

#include <optional>

#include "quorel/symbols/math_alphabet.hpp"

namespace quorel {
namespace {

struct Case {
    char32_t c;
    std::optional<MathVariant> variant;
    bool bold;
    // Unset differs from false: plain 'x' becomes 0x1D465 when this is empty, but stays 'x' when
    // it is false.
    std::optional<bool> italic;
    char32_t first;
    char32_t second;  // 0 for none
};

TEST(MathAlphabet, StylesCharacters) {
    using V = MathVariant;
    const auto none = std::nullopt;
    // 'x' follows the regular layout: 0x1D44E + 23 = 0x1D465. 'h' would land on the unassigned
    // 0x1D455, so 0x210E is expected instead. Chancery and Roundhand 'B' share a first code point
    // and differ only in the selector after it, 0xFE00 or 0xFE01.
    const Case cases[] = {
        {'x', none, false, none, 0x1D465, 0},
        {'x', none, false, false, 'x', 0},
        {'x', none, true, none, 0x1D499, 0},
        {0x394, none, false, none, 0x394, 0},
        {0x394, none, true, none, 0x1D6AB, 0},
        {0x3B4, none, false, none, 0x1D6FF, 0},
        {'1', none, true, none, 0x1D7CF, 0},
        {'1', none, false, true, '1', 0},
        {'h', none, false, none, 0x210E, 0},
        {0x3B1, V::SansSerif, false, none, 0x1D7AA, 0},
        {0x391, V::SansSerif, false, none, 0x1D756, 0},
        {'x', V::Monospace, true, true, 0x1D6A1, 0},
        {'1', V::Monospace, true, none, 0x1D7F7, 0},
        {0x3B1, V::Monospace, false, none, 0x1D6FC, 0},
        {'R', V::DoubleStruck, false, none, 0x211D, 0},
        {'1', V::DoubleStruck, false, none, 0x1D7D9, 0},
        {0x3C0, V::DoubleStruck, false, none, 0x213C, 0},
        {0x2211, V::DoubleStruck, false, none, 0x2140, 0},
        {0x3B1, V::DoubleStruck, false, none, 0x1D6FC, 0},
        {'d', V::DoubleStruck, false, true, 0x2146, 0},
        {'d', V::DoubleStruck, false, none, 0x1D555, 0},
        {'B', V::Chancery, false, none, 0x212C, 0xFE00},
        {'B', V::Roundhand, false, none, 0x212C, 0xFE01},
        {'B', V::Chancery, true, none, 0x1D4D1, 0xFE00},
        {'B', V::Roundhand, true, none, 0x1D4D1, 0xFE01},
        {'2', V::Chancery, true, none, 0x1D7D0, 0},
        {'C', V::Fraktur, false, none, 0x212D, 0},
        {'a', V::Fraktur, true, none, 0x1D586, 0},
        {0x131, none, true, none, 0x1D6A4, 0},
        {0x237, none, false, none, 0x1D6A5, 0},
        {0x127, none, true, none, 0x210F, 0},
        {0x5D0, none, false, none, 0x2135, 0},
        {0x5D0, none, false, false, 0x5D0, 0},
        {0x3DC, none, true, none, 0x1D7CA, 0},
        {0x3DC, none, false, none, 0x3DC, 0},
        {0x3A3, none, true, false, 0x1D6BA, 0},
        {0x2207, none, true, none, 0x1D6C1, 0},
        {0x3D6, none, false, none, 0x1D71B, 0},
        {0x3A2, none, true, none, 0x3A2, 0},
        {0xE9, V::DoubleStruck, true, true, 0xE9, 0},
        {'+', V::SansSerif, true, none, '+', 0},
    };
    for (const Case& c : cases) {
        MathAlphabet alphabet = resolve_math_alphabet(c.c, c.variant, c.bold, c.italic);
        StyledChars out = apply_math_alphabet(c.c, alphabet);
        // Each call advances out, so these two must stay in this order.
        auto first = next_styled_char(out);
        auto second = next_styled_char(out);
        ASSERT_TRUE(first);
        EXPECT_EQ(static_cast<uint32_t>(*first), static_cast<uint32_t>(c.first))
            << std::hex << static_cast<uint32_t>(c.c);
        if (c.second) {
            ASSERT_TRUE(second);
            EXPECT_EQ(static_cast<uint32_t>(*second), static_cast<uint32_t>(c.second));
            // A pair must end here, which catches a third code point.
            EXPECT_FALSE(next_styled_char(out));
        } else {
            EXPECT_FALSE(second) << std::hex << static_cast<uint32_t>(c.c);
        }
    }
}

}  // namespace
}  // namespace quorel
