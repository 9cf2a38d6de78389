#pragma once
// What other elements hand to text layout through hidden properties of
// `text`: the strong weight delta, the emphasis toggle, the letter case and
// the script shift. They have no name in the language.
#include <cstdint>
#include <optional>
#include <string>

#include "quorel/foundations/style_fold.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

// Added to the requested weight; levels sum, saturating.
struct WeightDelta {
    int64_t delta = 0;
};

// Levels combine by exclusive or, so emphasis inside emphasis is upright.
struct ItalicToggle {
    bool on = false;
};

enum class LetterCase : uint8_t { Lower, Upper };

enum class ShiftKind : uint8_t { Sub, Super };

// A subscript or superscript: the shift (upwards) and size in em of the text
// size; unset ones come from the font.
struct ShiftSettings {
    bool typographic = true;
    std::optional<double> shift;
    std::optional<double> size;
    ShiftKind kind = ShiftKind::Sub;
};

// Levels sum, saturating at the ends of the range.
template <>
struct StyleFold<WeightDelta> {
    static WeightDelta fold(WeightDelta inner, WeightDelta outer);
};

template <>
struct StyleFold<ItalicToggle> {
    static ItalicToggle fold(ItalicToggle inner, ItalicToggle outer) {
        return ItalicToggle{inner.on != outer.on};
    }
};

void hash(Hasher128& hasher, WeightDelta delta);
void hash(Hasher128& hasher, ItalicToggle toggle);
void hash(Hasher128& hasher, LetterCase letter_case);
void hash(Hasher128& hasher, const ShiftSettings& shift);
bool shift_settings_equal(const ShiftSettings& a, const ShiftSettings& b);
void debug_shift_settings(std::string& out, const ShiftSettings& shift);

}  // namespace quorel
