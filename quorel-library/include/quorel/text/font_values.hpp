#pragma once
// The weight, style and stretch that text asks of its font, as the language
// gives them: a weight by number or name, a style by name, a stretch as a
// ratio of the normal width.
#include <cstdint>
#include <string_view>

#include "quorel/foundations/castable.hpp"
#include "quorel/text/font/face_variant.hpp"  // FontStyle, FontWeight, FontStretch

namespace quorel {

struct FontWeightName {
    std::string_view name;
    uint16_t weight;
    std::string_view docs;
};
// The nine named weights, thinnest first.
inline constexpr FontWeightName kFontWeightNames[] = {
    {"thin", 100, "Thin weight (100)."},     {"extralight", 200, "Extra light weight (200)."},
    {"light", 300, "Light weight (300)."},   {"regular", 400, "Regular weight (400)."},
    {"medium", 500, "Medium weight (500)."}, {"semibold", 600, "Semibold weight (600)."},
    {"bold", 700, "Bold weight (700)."},     {"extrabold", 800, "Extrabold weight (800)."},
    {"black", 900, "Black weight (900)."},
};

// An integer clamped to 100..900, or one of the names (compared exactly).
template <>
struct Castable<FontWeight> {
    using Output = FontWeight;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<FontWeight> cast_from_value(Value value);
};

template <>
struct Castable<FontStyle> {
    using Output = FontStyle;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<FontStyle> cast_from_value(Value value);
};

// A ratio clamped to 50%..200%, in thousandths truncated towards zero.
template <>
struct Castable<FontStretch> {
    using Output = FontStretch;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<FontStretch> cast_from_value(Value value);
};

}  // namespace quorel
