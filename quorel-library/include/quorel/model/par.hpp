#pragma once
// The settings of `par` that need casts of their own: the justification
// limits, the first-line indent and the line-breaking method, each with its
// cast from a value and its form read back as a value.
#include <cstdint>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/style_fold.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/model/justification_limits.hpp"

namespace quorel {

struct FirstLineIndent {
    Length amount;
    bool all = false;
};

enum class LineBreakStrategy : uint8_t { Simple = 0, Optimized = 1 };

// A dictionary of `spacing` and `tracking`, each a dictionary of `min` and
// `max`; a spacing ratio must be positive, a minimum's length negative or
// zero and a maximum's positive or zero.
template <>
struct Castable<JustificationLimits> {
    using Output = JustificationLimits;
    static AcceptedInput input() { return AcceptedInput::of_type(NativeTypeId::dictionary); }
    static bool can_cast(const Value& value) { return value.is<Dictionary>(); }
    static HintedMessageResult<JustificationLimits> cast_from_value(Value value);
    static Value into_value(const JustificationLimits& limits);
};

// A length (not every paragraph), or a dictionary of `amount` and `all`.
template <>
struct Castable<FirstLineIndent> {
    using Output = FirstLineIndent;
    static AcceptedInput input();
    static bool can_cast(const Value& value) {
        return value.is<Length>() || value.is<Dictionary>();
    }
    static HintedMessageResult<FirstLineIndent> cast_from_value(Value value);
    // Always a dictionary.
    static Value into_value(const FirstLineIndent& indent);
};

// "simple" or "optimized", compared exactly.
template <>
struct Castable<LineBreakStrategy> {
    using Output = LineBreakStrategy;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<LineBreakStrategy> cast_from_value(Value value);
    static Value into_value(LineBreakStrategy strategy);
};

// A set rule that gives one part keeps the other from further out.
template <>
struct StyleFold<JustificationLimits> {
    static JustificationLimits fold(JustificationLimits inner, JustificationLimits outer) {
        return fold_justification_limits(std::move(inner), outer);
    }
};

}  // namespace quorel
