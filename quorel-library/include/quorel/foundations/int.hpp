#pragma once
// The `int` type: its constructor, its methods and the byte order that the
// byte conversions of integers and floats read.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// "big" or "little", exactly.
struct EndiannessCast {
    using Output = Endian;
    static const AcceptedInput& input();
    static bool can_cast(const Value& value) { return value.is<SharedString>(); }
    static HintedMessageResult<Endian> cast_from_value(Value value);
};
HintedMessageResult<Endian> cast_endianness(Value value);
// The `endian` parameter of the byte conversions: named, "little" by default.
ParameterInfo endianness_parameter();

// What `int(value)` accepts: an integer, a boolean, a float, a decimal or a
// string (a symbol gives its text).
struct IntegerInputCast {
    using Output = int64_t;
    static const AcceptedInput& input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<int64_t> cast_from_value(Value value);
};
HintedMessageResult<int64_t> cast_integer_input(Value value);

// One "-" or U+2212, then an optional "+" or "-" and ASCII digits, nothing
// else. None when the text breaks that rule or leaves the 64-bit range.
std::optional<int64_t> parse_integer_text(std::string_view text);
// "invalid integer: {text}"
SharedString invalid_integer_message(std::string_view text);

// Shifts; the left shift fails from 64 on ("the result is too large").
MessageResult<int64_t> integer_shift_left(int64_t value, uint32_t shift);
int64_t integer_shift_right(int64_t value, uint32_t shift, bool logical);

// At most eight bytes, filled with the sign when `is_signed` and the top bit
// of the most significant byte is set.
MessageResult<int64_t> integer_from_bytes(std::span<const uint8_t> bytes, Endian endian,
                                          bool is_signed);
// `size` bytes holding the lowest min(size, 8) bytes of the value, the rest
// zero. Sizes beyond `max_integer_byte_size` fail before anything is allocated.
inline constexpr uint64_t max_integer_byte_size = uint64_t(1) << 31;
MessageResult<Bytes> integer_to_bytes(int64_t value, Endian endian, uint64_t size);

// The constructor and the methods, in scope order.
const NativeFuncRecord& int_constructor_record();
std::span<const NativeFuncRecord> int_method_records();
// signum, bit-not, bit-and, bit-or, bit-xor, bit-lshift, bit-rshift,
// from-bytes, to-bytes.
Scope build_int_scope();

}  // namespace quorel
