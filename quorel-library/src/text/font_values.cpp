/*
 * Turns values into font weights, styles and stretches, and describes the input each type accepts.
 * For each type, `can_cast` tests a value, `cast_from_value` converts it, and `input` supplies the
 * description from which a failed cast builds its error. Weights and styles given as strings go
 * through table lookups that return null both for a non-string and for an unknown name, so the
 * casts need one check for either case.
 */
#include "quorel/text/font_values.hpp"

#include <algorithm>
#include <cmath>

namespace quorel {

namespace {

constexpr std::pair<std::string_view, FontStyle> kStyleNames[] = {
    {"normal", FontStyle::Normal},
    {"italic", FontStyle::Italic},
    {"oblique", FontStyle::Oblique},
};

// The match is exact and case-sensitive, and the result points into the shared name table, so
// nobody has to free it.
const FontWeightName* weight_named(const Value& value) {
    const auto* text = value.get_if<SharedString>();
    if (!text) return nullptr;
    for (const FontWeightName& named : kFontWeightNames)
        if (text->view() == named.name) return &named;
    return nullptr;
}

const FontStyle* style_named(const Value& value) {
    const auto* text = value.get_if<SharedString>();
    if (!text) return nullptr;
    for (const auto& [name, style] : kStyleNames)
        if (text->view() == name) return &style;
    return nullptr;
}

}  // namespace

AcceptedInput Castable<FontWeight>::input() {
    AcceptedInput out = AcceptedInput::of_type(NativeTypeId::int_);
    // The description grows from the same table that the lookup searches, so a name added there is
    // accepted and documented together.
    for (const FontWeightName& named : kFontWeightNames)
        out = union_of_accepted_inputs(std::move(out),
                                       AcceptedInput::of_string(named.name, named.docs));
    return out;
}

// An integer of any size passes here, because the cast clamps it instead of rejecting it.
bool Castable<FontWeight>::can_cast(const Value& value) {
    return value.is<int64_t>() || weight_named(value);
}

HintedMessageResult<FontWeight> Castable<FontWeight>::cast_from_value(Value value) {
    // Clamping comes before the narrowing to 16 bits, so a large or negative integer cannot wrap:
    // 50 becomes 100, 350 stays 350 and 1000 becomes 900.
    if (const auto* n = value.get_if<int64_t>())
        return FontWeight{static_cast<uint16_t>(std::clamp<int64_t>(*n, 100, 900))};
    if (const FontWeightName* named = weight_named(value)) return FontWeight{named->weight};
    return std::unexpected(describe_cast_error(input(), value));
}

// These names are spelled out apart from `kStyleNames`, so a new style has to be added in both
// places.
AcceptedInput Castable<FontStyle>::input() {
    AcceptedInput out = union_of_accepted_inputs(
        AcceptedInput::of_string("normal", "The default, typically upright style."),
        AcceptedInput::of_string("italic", "A cursive style with letterforms of its own."));
    return union_of_accepted_inputs(
        std::move(out),
        AcceptedInput::of_string("oblique", "A slanted version of the normal style."));
}

bool Castable<FontStyle>::can_cast(const Value& value) {
    return style_named(value) != nullptr;
}

HintedMessageResult<FontStyle> Castable<FontStyle>::cast_from_value(Value value) {
    if (const FontStyle* style = style_named(value)) return *style;
    return std::unexpected(describe_cast_error(input(), value));
}

AcceptedInput Castable<FontStretch>::input() {
    return AcceptedInput::of_type(NativeTypeId::ratio);
}

bool Castable<FontStretch>::can_cast(const Value& value) {
    return value.is<Ratio>();
}

HintedMessageResult<FontStretch> Castable<FontStretch>::cast_from_value(Value value) {
    const auto* ratio = value.get_if<Ratio>();
    if (!ratio) return std::unexpected(describe_cast_error(input(), value));
    // The stretch is held to 50% to 200% and counted in thousandths: a ratio of 0.75 gives 750,
    // and 3.0 is cut to 2.0 and gives 2000.
    double thousandths = std::clamp(ratio->get(), 0.5, 2.0) * 1000.0;
    thousandths = std::clamp(thousandths, 0.0, 65535.0);
    // The fraction is dropped, not rounded: a ratio of 0.6667 gives 666.7 and is stored as 666.
    return FontStretch{static_cast<uint16_t>(std::trunc(thousandths))};
}

}  // namespace quorel
