#pragma once

// Fixed-point decimal numbers: a sign, a scale of 0 to 28 fractional digits and
// an unsigned 96-bit mantissa. The value is (-1)^sign * mantissa / 10^scale.
//
// The scale is part of the value: 1.5 and 1.50 compare equal but keep their
// digits in every text form and hash differently. There is no infinity and no
// NaN; every operation that cannot produce a representable result returns
// nothing instead.

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorel {

class Decimal {
  public:
    static constexpr std::uint32_t kMaxScale = 28;
    static constexpr unsigned __int128 kMaxMantissa = (static_cast<unsigned __int128>(1) << 96) - 1;

    // Zero, scale 0, no sign.
    constexpr Decimal() = default;

    // Nothing when the mantissa exceeds 96 bits or the scale exceeds 28.
    static std::optional<Decimal> from_parts(unsigned __int128 mantissa, std::uint32_t scale,
                                             bool negative);

    // Exact; scale 0.
    static Decimal from_i64(std::int64_t value);

    // The float's exact binary value, with digits beyond 28 fractional places or
    // beyond the 96-bit mantissa rounded off (to nearest, ties to even). Nothing
    // for NaN, the infinities and magnitudes whose integer part exceeds 96 bits.
    // A zero float keeps its sign bit; a value rounded off to zero has none.
    static std::optional<Decimal> from_f64(double value);

    // The exact text syntax: optional "+"/"-", ASCII digits with at most one ".",
    // "_" ignored after the first digit. Nothing is rounded: too many digits is a
    // failure. A negative zero text gives an unsigned zero. U+2212 is not
    // accepted here (see construct_decimal_from_str).
    static std::optional<Decimal> parse(std::string_view text);

    unsigned __int128 mantissa() const { return (static_cast<unsigned __int128>(hi_) << 64) | lo_; }
    std::uint32_t scale() const { return (flags_ >> 16) & 0xFF; }
    // The sign bit; may be set on a zero.
    bool is_sign_negative() const { return (flags_ >> 31) != 0; }
    bool is_zero() const { return lo_ == 0 && hi_ == 0; }

    // The decimal's 16-byte serial form, the input of hashing: the flags word
    // (scale in bits 16-23, sign in bit 31), then the low, middle and high 32-bit
    // words of the mantissa, each little-endian. Differs for 1.5 and 1.50.
    std::array<std::uint8_t, 16> serial_bytes() const;

    // Digits with "." before the last scale() digits, at least one digit before
    // the point, trailing zeros kept, ASCII "-" when the sign bit is set.
    std::string to_plain_string() const;
    // Text placed in a document: U+2212 MINUS SIGN instead of "-" ("−1.50", "−0").
    std::string display() const;
    // decimal("-1.50")
    std::string repr() const;

    // The float conversion of the language: the whole part and the fraction are
    // converted separately and recombined in floats. Never fails.
    double to_f64() const;
    // Truncated toward zero; nothing outside the signed 64-bit range.
    std::optional<std::int64_t> to_i64() const;

    // Arithmetic. Results that need more digits than fit are rounded to nearest,
    // ties to even; nothing on overflow and on a zero divisor. A zero result
    // carries no sign. Sums keep the larger scale, products the sum of the scales;
    // an exact quotient uses the fewest digits at or above scale(a) - scale(b),
    // an inexact one as many as fit.
    std::optional<Decimal> checked_add(const Decimal& other) const;
    std::optional<Decimal> checked_sub(const Decimal& other) const;
    std::optional<Decimal> checked_mul(const Decimal& other) const;
    std::optional<Decimal> checked_div(const Decimal& other) const;
    // The remainder of the division truncated toward zero, exact, with the sign
    // of the dividend and the larger of the two scales. Nothing for a zero divisor.
    std::optional<Decimal> checked_rem(const Decimal& other) const;

    // The integer power by repeated squaring; a negative exponent gives one
    // divided by the power of its magnitude. Nothing when the power or the
    // division has no result (overflow, zero to a negative power). x^0 is 1.
    std::optional<Decimal> checked_pow(std::int64_t exponent) const;

    // Flips the sign bit, zero included.
    Decimal negated() const;
    // Clears the sign bit; digits and scale unchanged.
    Decimal abs() const;

    // Rounding to whole numbers (scale 0). The sign bit is kept, also when the
    // result is zero.
    Decimal trunc() const;
    Decimal floor() const;
    Decimal ceil() const;
    // The value minus its truncation, with the value's scale and sign bit.
    Decimal fract() const;

    // Rounds to at most `places` fractional digits, halves away from zero; a
    // value with fewer places is returned unchanged. The sign bit is kept.
    Decimal round_to_places(std::uint32_t places) const;
    // Rounding of `calc.round`: to `digits` fractional places when digits >= 0,
    // otherwise to a multiple of 10^-digits (scale 0), halves away from zero.
    // A result rounding to zero is zero with the value's sign bit; nothing when
    // the rounded value does not fit.
    std::optional<Decimal> round_to_digits(std::int32_t digits) const;

    // Numeric comparison: the scale and the sign of a zero are ignored.
    friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

  private:
    constexpr Decimal(std::uint64_t lo, std::uint32_t hi, std::uint32_t flags)
        : lo_(lo), hi_(hi), flags_(flags) {}
    // Callers guarantee mantissa <= kMaxMantissa and scale <= kMaxScale.
    static Decimal make(unsigned __int128 mantissa, std::uint32_t scale, bool negative);

    std::uint64_t lo_ = 0;  // mantissa bits 0-63
    std::uint32_t hi_ = 0;  // mantissa bits 64-95
    std::uint32_t flags_ = 0;
};

static_assert(sizeof(Decimal) == 16);

// The warning for a float literal written directly as the constructor's
// argument; the caller decides whether the argument was such a literal.
struct DecimalWarning {
    std::string message;
    std::string hint;
};

// `literal_source` is the literal's source text ("3.14").
DecimalWarning decimal_float_literal_warning(std::string_view literal_source);

struct DecimalFromFloat {
    std::optional<DecimalWarning> warning;  // comes before the result or its error
    std::expected<Decimal, std::string> result;
};

// The constructor applied to a float. `literal_source` is the source text of
// the argument when it is a float literal written directly in a file; then the
// warning is produced whether or not the conversion succeeds.
DecimalFromFloat construct_decimal_from_float(double value,
                                              std::optional<std::string_view> literal_source);

// The constructor applied to a string: U+2212 is read as "-"; the error names
// the text as the user wrote it.
std::expected<Decimal, std::string> construct_decimal_from_str(std::string_view text);

}  // namespace quorel
