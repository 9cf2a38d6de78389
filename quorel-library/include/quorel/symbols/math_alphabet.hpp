#pragma once
// Styled letters of formulas, drawn from Unicode's mathematical alphabets.
// Pure, table-driven and allocation-free: called for every math character.
#include <cstdint>
#include <optional>

namespace quorel {

enum class MathVariant : uint8_t {
    Plain,
    Fraktur,
    SansSerif,
    Monospace,
    DoubleStruck,
    Chancery,
    Roundhand,
};

enum class MathAlphabet : uint8_t {
    Plain,
    Bold,
    Italic,
    BoldItalic,
    Fraktur,
    BoldFraktur,
    SansSerif,
    SansSerifBold,
    SansSerifItalic,
    SansSerifBoldItalic,
    Monospace,
    DoubleStruck,
    DoubleStruckItalic,
    Chancery,
    BoldChancery,
    Roundhand,
    BoldRoundhand,
    Hebrew,
};

// One or two characters (the second only ever a variation selector) and a
// read position for `next_styled_char`.
struct StyledChars {
    char32_t chars[2] = {0, 0};
    uint8_t count = 0;
    uint8_t pos = 0;
};

MathAlphabet resolve_math_alphabet(char32_t c, std::optional<MathVariant> variant, bool bold,
                                   std::optional<bool> italic);
StyledChars apply_math_alphabet(char32_t c, MathAlphabet alphabet);
// The next character, or nothing at the end.
std::optional<char32_t> next_styled_char(StyledChars& chars);

}  // namespace quorel
