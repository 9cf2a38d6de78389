/*
 * Converts values to 64-bit signed integers, shifts and combines their bits, translates them to
 * and from byte sequences, and publishes these operations as native functions. A call enters
 * through an int_ callback, which takes its arguments one by one, closes the argument list and
 * passes plain C++ values to a computation. Computations that can fail return a bare message, and
 * the callback attaches the call's span to it. The record tables at the end pair callbacks with
 * parameter lists that are built on first use, so names, order and defaults have to agree between
 * the two.
 */
#include "quorel/foundations/int.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/foundations/str_casts.hpp"

namespace quorel {

namespace {

constexpr int64_t kMinInt = std::numeric_limits<int64_t>::min();
// Takes three bytes in UTF-8, so the parser strips it by size() and not as a single char.
constexpr std::string_view kMinusSign = "\xE2\x88\x92";  // U+2212
// 2^63 is exactly representable as a double, whereas the largest int64_t, 2^63 - 1, is not and
// would round up to this value.
constexpr double kTwoPow63 = 9223372036854775808.0;

}  // namespace

// --- Casts -----------------------------------------------------------------

const AcceptedInput& EndiannessCast::input() {
    static const AcceptedInput input = union_of_accepted_inputs(
        AcceptedInput::of_string("big",
                                 "Big-endian byte order: The highest-value byte is at the "
                                 "beginning of the bytes."),
        AcceptedInput::of_string("little",
                                 "Little-endian byte order: The lowest-value byte is "
                                 "at the beginning of the bytes."));
    return input;
}

// The match is exact and case-sensitive. Other strings and values of other kinds get the same
// error, built from the accepted input list.
HintedMessageResult<Endian> EndiannessCast::cast_from_value(Value value) {
    if (const auto* text = value.get_if<SharedString>()) {
        if (text->view() == "big") return Endian::big;
        if (text->view() == "little") return Endian::little;
    }
    return std::unexpected(describe_cast_error(input(), value));
}

HintedMessageResult<Endian> cast_endianness(Value value) {
    return EndiannessCast::cast_from_value(std::move(value));
}

// Accepts an optional outer minus (ASCII or U+2212), then an optional inner plus or minus, then
// decimal digits only. Thus "-+5" gives -5 and "--5" gives 5, while spaces, separators or a second
// U+2212 give nullopt. The two signs are tracked separately because they are applied one after the
// other, each with its own range check.
std::optional<int64_t> parse_integer_text(std::string_view text) {
    bool negate = false;
    if (text.starts_with('-')) {
        negate = true;
        text.remove_prefix(1);
    } else if (text.starts_with(kMinusSign)) {
        negate = true;
        text.remove_prefix(kMinusSign.size());
    }
    // The digits are one above the largest int64_t, so the general path would reject them before
    // the outer minus could be applied. The smallest integer is therefore recognised as text.
    if (negate && text == "9223372036854775808") return kMinInt;

    bool inner_negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        inner_negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches empty input as well as a lone sign, which would otherwise pass the digit loop and
    // parse as 0.
    if (text.empty()) return std::nullopt;
    uint64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Guards the uint64_t accumulator itself, so very long digit runs fail here instead of
        // wrapping to a small number. Leading zeros do no harm, since the magnitude stays 0. The
        // tighter signed limit is applied after the loop.
        if (__builtin_mul_overflow(magnitude, uint64_t{10}, &magnitude) ||
            __builtin_add_overflow(magnitude, uint64_t(c - '0'), &magnitude))
            return std::nullopt;
    }
    constexpr uint64_t kMaxMagnitude = uint64_t{1} << 63;
    int64_t value;
    if (inner_negative) {
        if (magnitude > kMaxMagnitude) return std::nullopt;
        // Negating a magnitude of 2^63 as int64_t would overflow, so that one case is mapped to
        // the minimum directly.
        value = magnitude == kMaxMagnitude ? kMinInt : -static_cast<int64_t>(magnitude);
    } else {
        if (magnitude >= kMaxMagnitude) return std::nullopt;
        value = static_cast<int64_t>(magnitude);
    }
    if (!negate) return value;
    // "--9223372036854775808" has no negation in range.
    if (value == kMinInt) return std::nullopt;
    return -value;
}

SharedString invalid_integer_message(std::string_view text) {
    return SharedString(fmt::format("invalid integer: {}", text));
}

const AcceptedInput& IntegerInputCast::input() {
    static const AcceptedInput input =
        accepted_types({NativeTypeId::int_, NativeTypeId::bool_, NativeTypeId::float_,
                        NativeTypeId::decimal, NativeTypeId::str});
    return input;
}

// Looks at the kind only, not at the content: the string "abc" passes here and then fails in
// cast_from_value. The kinds listed have to match the cases of that switch.
bool IntegerInputCast::can_cast(const Value& value) {
    return value.is<int64_t>() || value.is<bool>() || value.is<double>() || value.is<Decimal>() ||
           value.is<SharedString>() || value.is<Symbol>();
}

// Booleans become 0 or 1, floats lose their fraction, and strings and symbols go through the same
// text parser. Numbers out of range report "number too large", while unparsable text is quoted in
// the message.
HintedMessageResult<int64_t> IntegerInputCast::cast_from_value(Value value) {
    auto too_large = [] { return std::unexpected(hinted_message_from_text("number too large")); };
    switch (value.kind()) {
        case ValueKind::bool_:
            return value.get<bool>() ? 1 : 0;
        case ValueKind::int_:
            return value.get<int64_t>();
        case ValueKind::float_: {
            double x = value.get<double>();
            // The check comes before the cast because converting an out-of-range double to int64_t
            // is undefined. Both bounds are exclusive, so 2^63, -2^63 and the infinities are all
            // rejected.
            if (std::abs(x) >= kTwoPow63) return too_large();
            // NaN compares false with everything and so gets past the range check. It is turned
            // into 0 here because casting it would be undefined.
            if (x != x) return 0;
            return static_cast<int64_t>(x);  // truncates toward zero
        }
        case ValueKind::decimal: {
            // An empty result from to_i64 is reported as a range error, just like an oversized
            // float.
            auto whole = value.get<Decimal>().to_i64();
            if (!whole) return too_large();
            return *whole;
        }
        case ValueKind::str:
        case ValueKind::symbol: {
            std::string_view text = value.is<SharedString>() ? value.get<SharedString>().view()
                                                             : symbol_text(value.get<Symbol>());
            if (auto n = parse_integer_text(text)) return *n;
            return std::unexpected(hinted_message_from_text(invalid_integer_message(text)));
        }
        default:
            return std::unexpected(describe_cast_error(input(), value));
    }
}

HintedMessageResult<int64_t> cast_integer_input(Value value) {
    return IntegerInputCast::cast_from_value(std::move(value));
}

// --- Computations ----------------------------------------------------------

MessageResult<int64_t> integer_shift_left(int64_t value, uint32_t shift) {
    // Shifting a 64-bit value by 64 or more is undefined in C++, so such counts end in an error
    // and not in 0. A count of 63 still works: 1 becomes the smallest integer.
    if (shift >= 64) return std::unexpected(SharedString("the result is too large"));
    // Bits shifted out at the top are lost, on purpose.
    return static_cast<int64_t>(static_cast<uint64_t>(value) << shift);
}

// An arithmetic shift copies the sign bit into the vacated places, while a logical one fills them
// with zeros. For -8 shifted by 1 this gives -4 and 9223372036854775804 respectively. Large counts
// have a defined result in both modes, so unlike the left shift this cannot fail.
int64_t integer_shift_right(int64_t value, uint32_t shift, bool logical) {
    if (logical) {
        if (shift >= 64) return 0;
        return static_cast<int64_t>(static_cast<uint64_t>(value) >> shift);
    }
    // Clamping to 63 avoids an undefined shift and yields the limit value: -8 shifted by 100 gives
    // -1, and 5 gives 0.
    return value >> std::min<uint32_t>(shift, 63);
}

// Reads up to eight bytes and widens them to 64 bits. The little-endian bytes FE FF give -2 when
// signed and 65534 when unsigned.
MessageResult<int64_t> integer_from_bytes(std::span<const uint8_t> bytes, Endian endian,
                                          bool is_signed) {
    std::size_t n = bytes.size();
    // Has to come before the most significant byte is picked, since an empty span has no element
    // to read.
    if (n == 0) return 0;
    if (n > 8) return std::unexpected(SharedString("too many bytes to convert to a 64 bit number"));
    uint8_t most_significant = endian == Endian::little ? bytes[n - 1] : bytes[0];
    // Sign extension: a signed input whose top bit is set is widened with FF bytes, anything else
    // with zeros.
    uint8_t fill = is_signed && (most_significant & 0x80) ? 0xFF : 0x00;
    // Assemble the value from the most significant byte down.
    uint64_t word = 0;
    // The 8 - n fill bytes go in first and are pushed upwards by the n real bytes, so exactly
    // eight bytes end up in the word.
    for (std::size_t k = n; k < 8; ++k) word = (word << 8) | fill;
    for (std::size_t k = 0; k < n; ++k) {
        uint8_t byte = endian == Endian::little ? bytes[n - 1 - k] : bytes[k];
        word = (word << 8) | byte;
    }
    // With eight input bytes there is no room for fill, so is_signed makes no difference and a set
    // top bit gives a negative result.
    return static_cast<int64_t>(word);
}

// A size below eight drops the high bytes without an error: 258 in one byte becomes 02. A larger
// size pads with zeros at the most significant end, for negative values too. For 258 in four
// bytes, big-endian gives 00 00 01 02 and little-endian 02 01 00 00. Size 0 gives empty bytes.
MessageResult<Bytes> integer_to_bytes(int64_t value, Endian endian, uint64_t size) {
    // Checked before the buffer is allocated, so an oversized request costs no memory.
    if (size > max_integer_byte_size)
        return std::unexpected(SharedString(
            fmt::format("size is too large (at most {} bytes)", max_integer_byte_size)));
    std::vector<uint8_t> out(static_cast<std::size_t>(size), 0);
    // At most eight bytes carry data. Going further would shift the word by 64 or more, which is
    // undefined, so the remaining bytes keep their initial zero.
    std::size_t k = std::min<std::size_t>(out.size(), 8);
    auto word = static_cast<uint64_t>(value);
    // Walks from the lowest byte upwards, writing from the front for little-endian and from the
    // back for big-endian.
    for (std::size_t i = 0; i < k; ++i) {
        auto byte = static_cast<uint8_t>(word >> (8 * i));
        if (endian == Endian::little)
            out[i] = byte;
        else
            out[out.size() - 1 - i] = byte;
    }
    return bytes_from_vector(std::move(out));
}

// --- Native entries ----------------------------------------------------------

namespace {

using SelfInt = ExactKind<int64_t>;

// Shows the order the callbacks share: take each argument, hand the rest to finish_arguments, then
// compute. QTRY leaves early with the error, so a failed cast never reaches the later steps.
DiagResult<Value> int_construct(PassContext&, const Context&, Arguments& args) {
    int64_t n = QTRY(expect_positional<IntegerInputCast>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    return Value(n);
}

DiagResult<Value> int_signum(PassContext&, const Context&, Arguments& args) {
    int64_t n = QTRY(expect_positional<SelfInt>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    // The difference of the two comparisons is -1, 0 or 1: for -7 it is 0 - 1. The braces widen
    // the int to int64_t.
    return Value(int64_t{(n > 0) - (n < 0)});
}

DiagResult<Value> int_bit_not(PassContext&, const Context&, Arguments& args) {
    int64_t n = QTRY(expect_positional<SelfInt>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    // In two's complement this equals -n - 1, so 5 gives -6.
    return Value(~n);
}

// The operator is a template argument, so each instantiation is an ordinary function whose address
// fits the call field of a record.
template <int64_t (*Op)(int64_t, int64_t)>
DiagResult<Value> int_bitwise(PassContext&, const Context&, Arguments& args) {
    int64_t self = QTRY(expect_positional<SelfInt>(args, "self"));
    int64_t rhs = QTRY(expect_positional<SelfInt>(args, "rhs"));
    QTRY(finish_arguments(std::move(args)));
    return Value(Op(self, rhs));
}
int64_t bit_and(int64_t a, int64_t b) {
    return a & b;
}
int64_t bit_or(int64_t a, int64_t b) {
    return a | b;
}
int64_t bit_xor(int64_t a, int64_t b) {
    return a ^ b;
}

DiagResult<Value> int_bit_lshift(PassContext&, const Context&, Arguments& args) {
    // Copied before args is moved into finish_arguments, because the span is still needed
    // afterwards to locate a shift error.
    NodeSpan span = args.span;
    int64_t self = QTRY(expect_positional<SelfInt>(args, "self"));
    uint32_t shift = QTRY(expect_positional<UnsignedInt32>(args, "shift"));
    QTRY(finish_arguments(std::move(args)));
    return Value(QTRY(result_at_span(integer_shift_left(self, shift), span)));
}

DiagResult<Value> int_bit_rshift(PassContext&, const Context&, Arguments& args) {
    int64_t self = QTRY(expect_positional<SelfInt>(args, "self"));
    uint32_t shift = QTRY(expect_positional<UnsignedInt32>(args, "shift"));
    // Without the argument the shift is arithmetic, matching the default listed in rshift_params.
    bool logical = QTRY(take_named<ExactKind<bool>>(args, "logical")).value_or(false);
    QTRY(finish_arguments(std::move(args)));
    return Value(integer_shift_right(self, shift, logical));
}

DiagResult<Value> int_from_bytes(PassContext&, const Context&, Arguments& args) {
    NodeSpan span = args.span;
    Bytes bytes = QTRY(expect_positional<ExactKind<Bytes>>(args, "bytes"));
    // This default and the one for "signed" repeat those in from_bytes_params, so a change has to
    // be made in both places.
    Endian endian = QTRY(take_named<EndiannessCast>(args, "endian")).value_or(Endian::little);
    bool is_signed = QTRY(take_named<ExactKind<bool>>(args, "signed")).value_or(true);
    QTRY(finish_arguments(std::move(args)));
    return Value(
        QTRY(result_at_span(integer_from_bytes(bytes_data(bytes), endian, is_signed), span)));
}

DiagResult<Value> int_to_bytes(PassContext&, const Context&, Arguments& args) {
    NodeSpan span = args.span;
    int64_t self = QTRY(expect_positional<SelfInt>(args, "self"));
    Endian endian = QTRY(take_named<EndiannessCast>(args, "endian")).value_or(Endian::little);
    // Eight bytes hold the full value, so nothing is cut off unless the caller asks for a smaller
    // size.
    uint64_t size = QTRY(take_named<NonNegativeInt>(args, "size")).value_or(8);
    QTRY(finish_arguments(std::move(args)));
    return Value(QTRY(result_at_span(integer_to_bytes(self, endian, size), span)));
}

}  // namespace

// --- Parameter lists ---------------------------------------------------------

ParameterInfo endianness_parameter() {
    // Shared by from-bytes and to-bytes. The "little" default has to stay equal to the
    // Endian::little fallback in both callbacks.
    return ParameterInfo{.name = "endian",
                         .docs = "The endianness of the conversion.",
                         .input = EndiannessCast::input(),
                         .default_value = [] { return Value(SharedString("little")); },
                         .named = true};
}

namespace {

const std::vector<ParameterInfo>& construct_params() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. The other parameter lists follow the same pattern.
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The value that should be converted to an integer.",
                      .input = IntegerInputCast::input(),
                      .positional = true,
                      .required = true}};
    return params;
}

// Each Docs argument creates a separate instantiation with its own static list, so the three
// operators share this code but not their text.
template <const char* Docs>
const std::vector<ParameterInfo>& rhs_params() {
    static const std::vector<ParameterInfo> params{
        receiver_parameter(NativeTypeId::int_),
        ParameterInfo{.name = "rhs",
                      .docs = Docs,
                      .input = accepted_type<NativeTypeId::int_>(),
                      .positional = true,
                      .required = true}};
    return params;
}
// These are named arrays because a string literal cannot be used directly as a template argument.
constexpr char kAndDocs[] = "The right-hand operand of the bitwise AND.";
constexpr char kOrDocs[] = "The right-hand operand of the bitwise OR.";
constexpr char kXorDocs[] = "The right-hand operand of the bitwise XOR.";

ParameterInfo shift_param(std::string_view docs) {
    // The listed type is int, while the callbacks read the argument through UnsignedInt32 into a
    // uint32_t.
    return ParameterInfo{.name = "shift",
                         .docs = docs,
                         .input = accepted_type<NativeTypeId::int_>(),
                         .positional = true,
                         .required = true};
}

const std::vector<ParameterInfo>& lshift_params() {
    static const std::vector<ParameterInfo> params{
        receiver_parameter(NativeTypeId::int_),
        shift_param("The amount of bits to shift. Must not be negative.")};
    return params;
}

const std::vector<ParameterInfo>& rshift_params() {
    static const std::vector<ParameterInfo> params{
        receiver_parameter(NativeTypeId::int_),
        shift_param("The amount of bits to shift. Must not be negative."),
        ParameterInfo{.name = "logical",
                      .docs = "Toggle whether a logical (unsigned) right shift should be "
                              "performed instead of arithmetic right shift.",
                      .input = AcceptedInput::of_type(NativeTypeId::bool_),
                      .default_value = [] { return Value(false); },
                      .named = true}};
    return params;
}

const std::vector<ParameterInfo>& from_bytes_params() {
    // There is no receiver here, unlike in the other method lists, because int_from_bytes reads
    // its bytes as the first argument and takes no "self".
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "bytes",
                      .docs = "The bytes that should be converted to an integer.",
                      .input = accepted_type<NativeTypeId::bytes>(),
                      .positional = true,
                      .required = true},
        endianness_parameter(),
        ParameterInfo{.name = "signed",
                      .docs = "Whether the bytes should be treated as a signed integer.",
                      .input = AcceptedInput::of_type(NativeTypeId::bool_),
                      .default_value = [] { return Value(true); },
                      .named = true}};
    return params;
}

const std::vector<ParameterInfo>& to_bytes_params() {
    static const std::vector<ParameterInfo> params{
        receiver_parameter(NativeTypeId::int_), endianness_parameter(),
        ParameterInfo{.name = "size",
                      .docs = "The size in bytes of the resulting bytes.",
                      .input = accepted_type<NativeTypeId::int_>(),
                      .default_value = [] { return Value(int64_t{8}); },
                      .named = true}};
    return params;
}

// The params field holds a function and not a list, which lets the record be constexpr although
// the lists are built at run time.
constexpr NativeFuncRecord kConstructor{
    .name = "int",
    .title = "Construct",
    .docs =
        "Converts a value to an integer. Raises an error if there is an attempt to produce "
        "an integer larger than the maximum 64-bit signed integer or smaller than the minimum "
        "64-bit signed integer.",
    .keywords = {},
    .call = &int_construct,
    .params = &construct_params,
    .returns = &returns_type<NativeTypeId::int_>,
};

// Within a record, call and params describe the same arguments and have to change together: the
// callback looks them up under the names the list declares.
constexpr NativeFuncRecord kMethods[] = {
    {.name = "signum",
     .title = "Signum",
     .docs = "Calculates the sign of an integer.",
     .keywords = {},
     .call = &int_signum,
     .params = &receiver_only_params<NativeTypeId::int_>,
     .returns = &returns_type<NativeTypeId::int_>},
    {.name = "bit-not",
     .title = "Bitwise NOT",
     .docs = "Calculates the bitwise NOT of an integer.",
     .keywords = {},
     .call = &int_bit_not,
     .params = &receiver_only_params<NativeTypeId::int_>,
     .returns = &returns_type<NativeTypeId::int_>},
    {.name = "bit-and",
     .title = "Bitwise AND",
     .docs = "Calculates the bitwise AND between two integers.",
     .keywords = {},
     .call = &int_bitwise<&bit_and>,
     .params = &rhs_params<kAndDocs>,
     .returns = &returns_type<NativeTypeId::int_>},
    {.name = "bit-or",
     .title = "Bitwise OR",
     .docs = "Calculates the bitwise OR between two integers.",
     .keywords = {},
     .call = &int_bitwise<&bit_or>,
     .params = &rhs_params<kOrDocs>,
     .returns = &returns_type<NativeTypeId::int_>},
    {.name = "bit-xor",
     .title = "Bitwise XOR",
     .docs = "Calculates the bitwise XOR between two integers.",
     .keywords = {},
     .call = &int_bitwise<&bit_xor>,
     .params = &rhs_params<kXorDocs>,
     .returns = &returns_type<NativeTypeId::int_>},
    {.name = "bit-lshift",
     .title = "Bitwise Left Shift",
     .docs = "Shifts the operand's bits to the left by the specified amount.",
     .keywords = {},
     .call = &int_bit_lshift,
     .params = &lshift_params,
     .returns = &returns_type<NativeTypeId::int_>},
    {.name = "bit-rshift",
     .title = "Bitwise Right Shift",
     .docs = "Shifts the operand's bits to the right by the specified amount.",
     .keywords = {},
     .call = &int_bit_rshift,
     .params = &rshift_params,
     .returns = &returns_type<NativeTypeId::int_>},
    {.name = "from-bytes",
     .title = "From Bytes",
     .docs = "Converts bytes to an integer.",
     .keywords = {},
     .call = &int_from_bytes,
     .params = &from_bytes_params,
     .returns = &returns_type<NativeTypeId::int_>},
    {.name = "to-bytes",
     .title = "To Bytes",
     .docs = "Converts an integer to bytes.",
     .keywords = {},
     .call = &int_to_bytes,
     .params = &to_bytes_params,
     .returns = &returns_type<NativeTypeId::bytes>},
};

}  // namespace

const NativeFuncRecord& int_constructor_record() {
    return kConstructor;
}

// The span views a constexpr array with static storage, so callers may keep it.
std::span<const NativeFuncRecord> int_method_records() {
    return kMethods;
}

// Holds the methods only. The constructor is handed out separately by int_constructor_record.
Scope build_int_scope() {
    return native_func_scope(kMethods);
}

}  // namespace quorel
