/*
 * Turns text and other values into doubles and publishes the float constructor, methods and
 * constants to the language. Text goes through a hand-written grammar check before the standard
 * conversion, so the language's syntax does not depend on what the library accepts. The casts
 * build on that parser, and the native entries take their arguments through casts, close the
 * argument list and then compute. Static records tie each entry to its documentation and parameter
 * list, and the scope is filled from the same method table that is handed out to callers.
 */
#include "quorel/foundations/float.hpp"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/int.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/foundations/str_casts.hpp"

namespace quorel {

namespace {

constexpr std::string_view kMinusSign = "\xE2\x88\x92";  // U+2212
// A fixed bit pattern for NaN, with the sign bit clear, so that the NaN made by the parser, the
// signum and the scope constant is the same bit for bit.
constexpr uint64_t kQuietNan = 0x7FF8000000000000;

// The second argument must already be in lower case, since only the first is folded. The folding
// is limited to ASCII and does not depend on the locale.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Accepts an optional sign, then inf, infinity, nan or a decimal number. ".5", "5." and "1e3"
// pass, while "", ".", "1e" and text with spaces give no value. Numbers too large or too small for
// a double are not errors: they become infinity or zero.
std::optional<double> parse_float_text(std::string_view text) {
    std::string_view body = text;
    bool negative = false;
    // One sign at most is removed. In "+-1" the second sign is left in the body, where the digit
    // count stays at zero and the text is refused.
    if (body.starts_with('+') || body.starts_with('-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    if (equals_ignoring_ascii_case(body, "nan")) {
        double nan = std::bit_cast<double>(kQuietNan);
        return negative ? -nan : nan;
    }

    // The conversion routine accepts more than the language does ("nan(…)",
    // hexadecimal forms with a flag) and less ("+"), so the grammar is checked
    // here and only a plain decimal number reaches it.
    std::size_t i = 0;
    std::size_t int_digits = 0, frac_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++int_digits;
    // Marks the end of the integer digits, which is also the index of the dot if there is one. The
    // range handling below relies on this.
    std::size_t int_end = i;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i])) ++i, ++frac_digits;
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    std::size_t mantissa_end = i;
    int64_t exponent = 0;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            exponent_negative = body[i] == '-';
            ++i;
        }
        std::size_t digits_start = i;
        while (i < body.size() && is_digit(body[i])) {
            // Saturate: only the sign of a huge exponent matters.
            if (exponent < 100000) exponent = exponent * 10 + (body[i] - '0');
            ++i;
        }
        // An exponent marker needs at least one digit after it, so "1e" and "1e+" are refused.
        if (i == digits_start) return std::nullopt;
        if (exponent_negative) exponent = -exponent;
    }
    if (i != body.size()) return std::nullopt;

    // from_chars leaves this untouched when the result is out of range, so the branch below has to
    // set it.
    double value = 0;
    auto [end, error] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (end != body.data() + body.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Overflow or underflow: the decimal exponent of the first significant
        // digit decides which.
        int64_t magnitude = 0;
        // Leading zeros are skipped to find the first significant digit. "123e400" has magnitude
        // 2, and 2 + 400 is positive, so the result is infinity.
        std::size_t k = 0;
        while (k < int_end && body[k] == '0') ++k;
        if (k < int_end) {
            magnitude = static_cast<int64_t>(int_end - k) - 1;
        } else {
            // With no significant integer digit, the search goes on after the dot. In "0.001e-400"
            // the dot is at index 1 and the 1 at index 4, so the magnitude is -3, and -3 - 400 is
            // negative, which gives zero.
            std::size_t f = int_end + 1;
            while (f < mantissa_end && body[f] == '0') ++f;
            magnitude = -static_cast<int64_t>(f - int_end);
        }
        value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    // The sign goes on last, so it also reaches the replaced results: "-1e400" becomes negative
    // infinity and "-0" becomes negative zero.
    return negative ? -value : value;
}

// --- Casts -----------------------------------------------------------------

const AcceptedInput& FloatInputCast::input() {
    static const AcceptedInput input =
        accepted_types({NativeTypeId::float_, NativeTypeId::bool_, NativeTypeId::int_,
                        NativeTypeId::decimal, NativeTypeId::ratio, NativeTypeId::str});
    return input;
}

// The kinds listed here are those with a case in cast_from_value, symbols included. A kind added
// to one must be added to the other.
bool FloatInputCast::can_cast(const Value& value) {
    return value.is<double>() || value.is<bool>() || value.is<int64_t>() || value.is<Decimal>() ||
           value.is<Ratio>() || value.is<SharedString>() || value.is<Symbol>();
}

HintedMessageResult<double> FloatInputCast::cast_from_value(Value value) {
    switch (value.kind()) {
        case ValueKind::float_:
            return value.get<double>();
        case ValueKind::int_:
            // Integers beyond 2^53 in size may be rounded, as a double has 53 bits of precision.
            return static_cast<double>(value.get<int64_t>());
        case ValueKind::bool_:
            return value.get<bool>() ? 1.0 : 0.0;
        case ValueKind::ratio:
            return value.get<Ratio>().get();
        case ValueKind::decimal:
            return value.get<Decimal>().to_f64();
        case ValueKind::str:
        case ValueKind::symbol: {
            std::string_view text = value.is<SharedString>() ? value.get<SharedString>().view()
                                                             : symbol_text(value.get<Symbol>());
            // The parser knows just the ASCII hyphen, so each U+2212 is replaced first, in the
            // exponent too. Three bytes shrink to one, so the reserved size is enough. Other bytes
            // are copied unchanged.
            std::string replaced;
            replaced.reserve(text.size());
            for (std::size_t i = 0; i < text.size();) {
                if (text.substr(i).starts_with(kMinusSign)) {
                    replaced.push_back('-');
                    i += kMinusSign.size();
                } else {
                    replaced.push_back(text[i++]);
                }
            }
            if (auto x = parse_float_text(replaced)) return *x;
            // The message quotes the text as it was given, before the minus signs were replaced.
            return std::unexpected(
                hinted_message_from_text(SharedString(fmt::format("invalid float: {}", text))));
        }
        default:
            return std::unexpected(describe_cast_error(input(), value));
    }
}

HintedMessageResult<double> cast_float_input(Value value) {
    return FloatInputCast::cast_from_value(std::move(value));
}

HintedMessageResult<double> PositiveFloatCast::cast_from_value(Value value) {
    auto x = FloatOrInt::cast_from_value(std::move(value));
    if (!x) return std::unexpected(std::move(x).error());
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers;
    // "*x <= 0" would let it through. Positive infinity passes.
    if (!(*x > 0)) return std::unexpected(hinted_message_from_text("number must be positive"));
    return *x;
}

HintedMessageResult<double> cast_positive_float(Value value) {
    return PositiveFloatCast::cast_from_value(std::move(value));
}

// Reads the sign bit instead of comparing with zero, so 0.0 gives 1 and -0.0 gives -1; the result
// is never 0. Any NaN comes back as the fixed pattern, without its own sign or payload.
double float_signum(double x) {
    if (std::isnan(x)) return std::bit_cast<double>(kQuietNan);
    return std::signbit(x) ? -1.0 : 1.0;
}

// --- Native entries ----------------------------------------------------------

namespace {

DiagResult<Value> float_construct(PassContext&, const Context&, Arguments& args) {
    double x = QTRY(expect_positional<FloatInputCast>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    return Value(x);
}

// The operation is a template argument, so each one yields a separate plain function whose address
// fits the call slot of a record.
template <Value (*Op)(double)>
DiagResult<Value> float_unary(PassContext&, const Context&, Arguments& args) {
    double self = QTRY(expect_positional<FloatOrInt>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    return Op(self);
}
Value is_nan(double x) {
    return Value(std::isnan(x));
}
Value is_infinite(double x) {
    return Value(std::isinf(x));
}
Value signum(double x) {
    return Value(float_signum(x));
}

DiagResult<Value> float_from_bytes_entry(PassContext&, const Context&, Arguments& args) {
    // Copied out first because args is moved from before the span is needed to place a conversion
    // error.
    NodeSpan span = args.span;
    Bytes bytes = QTRY(expect_positional<ExactKind<Bytes>>(args, "bytes"));
    Endian endian = QTRY(take_named<EndiannessCast>(args, "endian")).value_or(Endian::little);
    QTRY(finish_arguments(std::move(args)));
    return Value(QTRY(result_at_span(float_from_bytes(bytes_data(bytes), endian), span)));
}

DiagResult<Value> float_to_bytes_entry(PassContext&, const Context&, Arguments& args) {
    NodeSpan span = args.span;
    double self = QTRY(expect_positional<FloatOrInt>(args, "self"));
    Endian endian = QTRY(take_named<EndiannessCast>(args, "endian")).value_or(Endian::little);
    // The fallback of 8 must agree with the default that to_bytes_params states, since this entry
    // does not read the parameter list.
    uint32_t size = QTRY(take_named<UnsignedInt32>(args, "size")).value_or(8);
    QTRY(finish_arguments(std::move(args)));
    auto out = QTRY(result_at_span(float_to_bytes(self, endian, size), span));
    return Value(bytes_from_vector(std::move(out)));
}

// --- Parameter lists ---------------------------------------------------------

const std::vector<ParameterInfo>& construct_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The value that should be converted to a float.",
                      .input = FloatInputCast::input(),
                      .positional = true,
                      .required = true}};
    return params;
}

const std::vector<ParameterInfo>& from_bytes_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "bytes",
                      .docs = "The bytes that should be converted to a float.",
                      .input = accepted_type<NativeTypeId::bytes>(),
                      .positional = true,
                      .required = true},
        endianness_parameter()};
    return params;
}

const std::vector<ParameterInfo>& to_bytes_params() {
    // The default is given as a function that makes the value when called. Names and defaults here
    // describe what float_to_bytes_entry parses for itself, so both must change together.
    static const std::vector<ParameterInfo> params{
        receiver_parameter(NativeTypeId::float_), endianness_parameter(),
        ParameterInfo{.name = "size",
                      .docs = "The size of the resulting bytes.",
                      .input = AcceptedInput::of_type(NativeTypeId::int_),
                      .default_value = [] { return Value(int64_t{8}); },
                      .named = true}};
    return params;
}

constexpr NativeFuncRecord kConstructor{
    .name = "float",
    .title = "Construct",
    .docs = "Converts a value to a float.",
    .keywords = {},
    .call = &float_construct,
    .params = &construct_params,
    .returns = &returns_type<NativeTypeId::float_>,
};

// Adding a row is enough to publish a method, as both float_method_records and build_float_scope
// go through this table. It has static storage, so spans and references to it stay valid.
constexpr NativeFuncRecord kMethods[] = {
    {.name = "is-nan",
     .title = "Is Nan",
     .docs = "Checks if a float is not a number.",
     .keywords = {},
     .call = &float_unary<&is_nan>,
     .params = &receiver_only_params<NativeTypeId::float_>,
     .returns = &returns_type<NativeTypeId::bool_>},
    {.name = "is-infinite",
     .title = "Is Infinite",
     .docs = "Checks if a float is infinite.",
     .keywords = {},
     .call = &float_unary<&is_infinite>,
     .params = &receiver_only_params<NativeTypeId::float_>,
     .returns = &returns_type<NativeTypeId::bool_>},
    {.name = "signum",
     .title = "Signum",
     .docs = "Calculates the sign of a floating point number.",
     .keywords = {},
     .call = &float_unary<&signum>,
     .params = &receiver_only_params<NativeTypeId::float_>,
     .returns = &returns_type<NativeTypeId::float_>},
    {.name = "from-bytes",
     .title = "From Bytes",
     .docs = "Interprets bytes as a float.",
     .keywords = {},
     .call = &float_from_bytes_entry,
     .params = &from_bytes_params,
     .returns = &returns_type<NativeTypeId::float_>},
    {.name = "to-bytes",
     .title = "To Bytes",
     .docs = "Converts a float to bytes.",
     .keywords = {},
     .call = &float_to_bytes_entry,
     .params = &to_bytes_params,
     .returns = &returns_type<NativeTypeId::bytes>},
};

}  // namespace

const NativeFuncRecord& float_constructor_record() {
    return kConstructor;
}

std::span<const NativeFuncRecord> float_method_records() {
    return kMethods;
}

// Starts from the empty member scope and adds the two constants, then the methods. The constructor
// is not among them; it is reached through float_constructor_record.
Scope build_float_scope() {
    Scope scope = empty_member_scope();
    scope.define("inf", Value(std::numeric_limits<double>::infinity()));
    scope.define("nan", Value(std::bit_cast<double>(kQuietNan)));
    for (const NativeFuncRecord& record : kMethods) scope.define_native_function(record);
    return scope;
}

}  // namespace quorel
