#pragma once
// The language side of datetimes and durations: the argument casts of their
// constructors, the constructors, `datetime.today`, the methods and the two
// type scopes.
#include <cstdint>
#include <optional>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/datetime.hpp"
#include "quorel/foundations/display_pattern.hpp"
#include "quorel/foundations/duration.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/foundations/value_casts.hpp"

namespace quorel {

// An integer that fits 32 signed bits ("number too large" otherwise).
HintedMessageResult<int32_t> cast_i32(Value value);
// An integer 0..255 ("number must be at least zero", "number too large").
HintedMessageResult<uint8_t> cast_u8(Value value);
// An integer 0..255 that names a month 1..12 ("month is invalid").
HintedMessageResult<uint8_t> cast_month(Value value);
// auto or an integer: `cast_smart_int` of value_casts.hpp.
// auto or a pattern text (a symbol gives its text), parsed on reading.
HintedMessageResult<Smart<DisplayPattern>> cast_smart_display_pattern(Value value);

// datetime(year:, month:, day:, hour:, minute:, second:)
DiagResult<Value> datetime_constructor(PassContext& engine, const Context& context,
                                       Arguments& args);
const NativeFuncRecord& datetime_constructor_record();
// The record of `datetime.today`, `display` and the eight accessors, by name.
const NativeFuncRecord* datetime_method_record(std::string_view name);
// today, display, year, month, weekday, day, hour, minute, second, ordinal.
Scope build_datetime_scope();

// duration(seconds:, minutes:, hours:, days:, weeks:)
DiagResult<Value> duration_constructor(PassContext& engine, const Context& context,
                                       Arguments& args);
const NativeFuncRecord& duration_constructor_record();
const NativeFuncRecord* duration_method_record(std::string_view name);
// seconds, minutes, hours, days, weeks.
Scope build_duration_scope();

}  // namespace quorel
