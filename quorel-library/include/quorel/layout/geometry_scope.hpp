#pragma once
// The language side of geometry: alignments and directions as dynamic
// values, their casts, the fields of lengths, relative lengths and
// alignments, and the scopes of the types length, angle, ratio, relative,
// fraction, alignment and direction with their method records.
#include <optional>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/dynamic.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/dir.hpp"
#include "quorel/layout/side.hpp"
#include "quorel/layout/spacing.hpp"

namespace quorel {

struct StyleChain;

// --- Dynamic values --------------------------------------------------------

Value alignment_value(Alignment alignment);
Value direction_value(Direction direction);
// The alignment or direction a value holds, if it is one.
std::optional<Alignment> alignment_of(const Value& value);
std::optional<Direction> direction_of(const Value& value);

// --- Casts -----------------------------------------------------------------

template <>
struct Castable<Alignment> {
    using Output = Alignment;
    static AcceptedInput input() { return AcceptedInput::of_type(NativeTypeId::alignment); }
    static bool can_cast(const Value& value) { return alignment_of(value).has_value(); }
    static HintedMessageResult<Alignment> cast_from_value(Value value);
    static Value into_value(Alignment value) { return alignment_value(value); }
};

template <>
struct Castable<Direction> {
    using Output = Direction;
    static AcceptedInput input() { return AcceptedInput::of_type(NativeTypeId::direction); }
    static bool can_cast(const Value& value) { return direction_of(value).has_value(); }
    static HintedMessageResult<Direction> cast_from_value(Value value);
    static Value into_value(Direction value) { return direction_value(value); }
};

// An alignment that names a side: left, top, right or bottom.
template <>
struct Castable<Side> {
    using Output = Side;
    static AcceptedInput input() { return AcceptedInput::of_type(NativeTypeId::alignment); }
    static bool can_cast(const Value& value) { return alignment_of(value).has_value(); }
    static HintedMessageResult<Side> cast_from_value(Value value);
    static Value into_value(Side value) { return alignment_value(side_to_alignment(value)); }
};

HintedMessageResult<Alignment> cast_alignment(Value value);
HintedMessageResult<Smart<Alignment>> cast_auto_or_alignment(Value value);
HintedMessageResult<Smart<VAlignment>> cast_auto_or_vertical_alignment(Value value);
HintedMessageResult<Direction> cast_direction(Value value);
// The number alignments of pages and of block equations.
HintedMessageResult<SpecificAlignment<HAlignment, OuterVAlignment>> cast_page_number_alignment(
    Value value);
HintedMessageResult<SpecificAlignment<OuterHAlignment, VAlignment>> cast_equation_number_alignment(
    Value value);

// A relative length (a bare length or ratio counts) or a fraction.
HintedMessageResult<Spacing> cast_relative_or_fraction(Value value);
HintedMessageResult<Smart<Spacing>> cast_auto_or_spacing(Value value);
HintedMessageResult<std::optional<Spacing>> cast_optional_spacing(Value value);
HintedMessageResult<Smart<Relative>> cast_length_like(Value value);

// --- Fields ----------------------------------------------------------------

// `abs` (a length without its em part) and `em` (a float); none for any
// other name.
std::optional<Value> length_field(const Length& length, std::string_view name);
// `ratio` and `length`.
std::optional<Value> relative_field(const Relative& relative, std::string_view name);
// `x` and `y`: the component as an alignment of its own, or none.
std::optional<Value> alignment_field(Alignment alignment, std::string_view name);

// --- Scopes ----------------------------------------------------------------

// The font size that `length.to-absolute` resolves em units against: the
// registered reader when one is, else the text size of the styles.
using TextSizeReader = AbsoluteLength (*)(const StyleChain& styles);
void register_text_size_reader(TextSizeReader reader);

// pt, mm, cm, inches, to-absolute.
Scope build_length_scope();
// rad, deg.
Scope build_angle_scope();
// Ratios, relative lengths and fractions have no members.
Scope build_ratio_scope();
Scope build_relative_scope();
Scope build_fraction_scope();
// start … bottom, then axis and inv.
Scope build_alignment_scope();
// ltr, rtl, ttb, btt, then from, to, axis, sign, start, end, inv.
Scope build_direction_scope();

// Method records by name, per type ("length", "angle", "alignment",
// "direction").
const NativeFuncRecord* geometry_method_record(std::string_view type, std::string_view name);

}  // namespace quorel
