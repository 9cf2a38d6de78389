#include "quorel/foundations/decimal.hpp"

#include "quorel/foundations/repr_number.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/repr_number.hpp"

namespace quorel {
namespace {

using u128 = unsigned __int128;

constexpr u128 pow10_u128(unsigned n) {
    u128 r = 1;
    for (unsigned i = 0; i < n; ++i) r *= 10;
    return r;
}

// Powers of ten up to 10^38, the largest that fits in 128 bits.
constexpr auto kPow10 = [] {
    std::array<u128, 39> t{};
    for (unsigned i = 0; i < t.size(); ++i) t[i] = pow10_u128(i);
    return t;
}();

// Intermediate results of the arithmetic: an unsigned integer of 384 bits in
// 32-bit limbs, little-endian. The largest value formed is a 96-bit mantissa
// times 10^57 (under 2^286); callers keep within that.
struct Wide {
    static constexpr int kLimbs = 12;
    std::array<std::uint32_t, kLimbs> limb{};

    static Wide of(u128 v) {
        Wide w;
        for (int i = 0; i < 4; ++i) w.limb[i] = static_cast<std::uint32_t>(v >> (32 * i));
        return w;
    }

    bool is_zero() const {
        return std::all_of(limb.begin(), limb.end(), [](std::uint32_t l) { return l == 0; });
    }

    bool fits_mantissa() const {
        for (int i = 3; i < kLimbs; ++i)
            if (limb[i] != 0) return false;
        return true;
    }
    u128 low() const {  // meaningful when fits_mantissa()
        return static_cast<u128>(limb[0]) | (static_cast<u128>(limb[1]) << 32) |
               (static_cast<u128>(limb[2]) << 64);
    }

    int bit_length() const {
        for (int i = kLimbs - 1; i >= 0; --i)
            if (limb[i] != 0) return 32 * i + (32 - std::countl_zero(limb[i]));
        return 0;
    }

    void mul_small(std::uint32_t m) {
        std::uint64_t carry = 0;
        for (auto& l : limb) {
            std::uint64_t t = static_cast<std::uint64_t>(l) * m + carry;
            l = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
    }

    void mul_pow10(unsigned n) {
        for (; n >= 9; n -= 9) mul_small(1000000000u);
        if (n > 0) mul_small(static_cast<std::uint32_t>(kPow10[n]));
    }

    // *this = *this * b, for b below 2^128.
    void mul(u128 b) {
        Wide r;
        for (int j = 0; j < 4; ++j) {
            std::uint32_t bj = static_cast<std::uint32_t>(b >> (32 * j));
            if (bj == 0) continue;
            std::uint64_t carry = 0;
            for (int i = 0; i + j < kLimbs; ++i) {
                std::uint64_t t = static_cast<std::uint64_t>(limb[i]) * bj + r.limb[i + j] + carry;
                r.limb[i + j] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
        }
        *this = r;
    }

    // Divides in place by d (0 < d < 2^96, so that the running remainder
    // shifted by one limb stays within 128 bits) and returns the remainder.
    u128 divmod(u128 d) {
        u128 rem = 0;
        for (int i = kLimbs - 1; i >= 0; --i) {
            u128 cur = (rem << 32) | limb[i];
            limb[i] = static_cast<std::uint32_t>(cur / d);
            rem = cur % d;
        }
        return rem;
    }

    void add_one() {
        for (auto& l : limb)
            if (++l != 0) break;
    }

    friend std::strong_ordering operator<=>(const Wide& a, const Wide& b) {
        for (int i = kLimbs - 1; i >= 0; --i)
            if (a.limb[i] != b.limb[i]) return a.limb[i] <=> b.limb[i];
        return std::strong_ordering::equal;
    }

    static Wide add(const Wide& a, const Wide& b) {
        Wide r;
        std::uint64_t carry = 0;
        for (int i = 0; i < kLimbs; ++i) {
            std::uint64_t t = static_cast<std::uint64_t>(a.limb[i]) + b.limb[i] + carry;
            r.limb[i] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        return r;
    }

    // a - b for a >= b.
    static Wide sub(const Wide& a, const Wide& b) {
        Wide r;
        std::uint64_t borrow = 0;
        for (int i = 0; i < kLimbs; ++i) {
            std::uint64_t t = static_cast<std::uint64_t>(a.limb[i]) - b.limb[i] - borrow;
            r.limb[i] = static_cast<std::uint32_t>(t);
            borrow = (t >> 32) & 1;
        }
        return r;
    }
};

// Drops the last k >= 1 digits of v, rounding to nearest with ties to even.
// `sticky` says that non-zero digits lie below v itself.
Wide drop_digits(Wide v, unsigned k, bool sticky) {
    for (unsigned left = k - 1; left > 0;) {
        unsigned chunk = std::min(left, 19u);
        sticky |= v.divmod(kPow10[chunk]) != 0;
        left -= chunk;
    }
    u128 digit = v.divmod(10);
    if (digit > 5 || (digit == 5 && (sticky || (v.limb[0] & 1) != 0))) v.add_one();
    return v;
}

}  // namespace

Decimal Decimal::make(u128 mantissa, std::uint32_t scale, bool negative) {
    return Decimal(static_cast<std::uint64_t>(mantissa), static_cast<std::uint32_t>(mantissa >> 64),
                   (scale << 16) | (negative ? 0x80000000u : 0u));
}

namespace {

// Brings an exact or nearly exact result (v / 10^scale, with `sticky` marking
// non-zero digits below v) to a representable decimal, dropping as few
// trailing digits as the scale limit and the 96-bit mantissa allow.
std::optional<Decimal> finish(const Wide& v, unsigned scale, bool sticky, bool negative) {
    // A value of b bits has at least floor((b - 1) * log10 2) + 1 digits, and a
    // mantissa at most 29; start at the first count of dropped digits that can work.
    int bits = v.bit_length();
    int digits = bits == 0 ? 1 : static_cast<int>((bits - 1) * 0.30102999566398) + 1;
    unsigned k = static_cast<unsigned>(std::max({0, static_cast<int>(scale) - 28, digits - 29}));
    for (; k <= scale; ++k) {
        Wide q = k == 0 ? v : drop_digits(v, k, sticky);
        if (q.fits_mantissa() && q.low() <= Decimal::kMaxMantissa) {
            u128 m = q.low();
            return Decimal::from_parts(m, scale - k, negative && m != 0);
        }
    }
    return std::nullopt;
}

// Both mantissas at the larger of the two scales.
struct Aligned {
    Wide a, b;
    unsigned scale;
};

Aligned align(const Decimal& x, const Decimal& y) {
    unsigned s = std::max(x.scale(), y.scale());
    Wide a = Wide::of(x.mantissa());
    Wide b = Wide::of(y.mantissa());
    a.mul_pow10(s - x.scale());
    b.mul_pow10(s - y.scale());
    return {a, b, s};
}

std::string digits_of(u128 v) {
    char buf[40];
    char* p = buf + sizeof buf;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v != 0);
    return std::string(p, buf + sizeof buf);
}

std::string magnitude_text(u128 mantissa, unsigned scale) {
    std::string s = digits_of(mantissa);
    if (scale == 0) return s;
    if (s.size() < scale + 1) s.insert(0, scale + 1 - s.size(), '0');
    s.insert(s.size() - scale, 1, '.');
    return s;
}

}  // namespace

std::optional<Decimal> Decimal::from_parts(u128 mantissa, std::uint32_t scale, bool negative) {
    if (mantissa > kMaxMantissa || scale > kMaxScale) return std::nullopt;
    return make(mantissa, scale, negative);
}

Decimal Decimal::from_i64(std::int64_t value) {
    std::uint64_t magnitude =
        value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    return make(magnitude, 0, value < 0);
}

std::optional<Decimal> Decimal::from_f64(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    bool negative = std::signbit(value);
    if (value == 0) return make(0, 0, negative);

    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    int biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int e2;
    if (biased == 0) {
        e2 = -1074;
    } else {
        m |= std::uint64_t{1} << 52;
        e2 = biased - 1075;
    }
    int zeros = std::countr_zero(m);
    m >>= zeros;
    e2 += zeros;

    // value = m * 2^e2 with m odd.
    if (e2 >= 0) {
        if (std::bit_width(m) + e2 > 96) return std::nullopt;
        return make(static_cast<u128>(m) << e2, 0, negative);
    }
    // value = m * 5^k / 10^k; at scale s it is m * 5^s / 2^(k - s). Take the
    // largest scale whose rounded mantissa fits.
    unsigned k = static_cast<unsigned>(-e2);
    u128 pow5 = 1;
    unsigned top = std::min(k, kMaxScale);
    for (unsigned i = 0; i < top; ++i) pow5 *= 5;
    for (unsigned s = top;; --s) {
        u128 t = static_cast<u128>(m) * pow5;  // below 2^53 * 5^28 < 2^119
        unsigned shift = k - s;
        u128 q;
        if (shift == 0) {
            q = t;
        } else if (shift >= 120) {
            q = 0;  // t / 2^shift is far below one half
        } else {
            q = t >> shift;
            u128 rest = t & ((static_cast<u128>(1) << shift) - 1);
            u128 half = static_cast<u128>(1) << (shift - 1);
            if (rest > half || (rest == half && (q & 1) != 0)) ++q;
        }
        if (q <= kMaxMantissa) return make(q, s, negative && q != 0);
        if (s == 0) return std::nullopt;
        pow5 /= 5;
    }
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    u128 mantissa = 0;
    std::uint32_t scale = 0;
    bool any_digit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        // Nothing may follow the last fractional digit that fits: no digit is dropped.
        if (point && scale == kMaxScale) return std::nullopt;
        char c = text[i];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
            if (mantissa > kMaxMantissa) return std::nullopt;
            any_digit = true;
            if (point) ++scale;
        } else if (c == '_') {
            if (!any_digit) return std::nullopt;
        } else if (c == '.') {
            if (point) return std::nullopt;
            point = true;
            bool digit_follows = i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';
            if (!any_digit && !digit_follows) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!any_digit) return std::nullopt;
    return make(mantissa, scale, negative && mantissa != 0);
}

std::array<std::uint8_t, 16> Decimal::serial_bytes() const {
    std::array<std::uint8_t, 16> out{};
    const std::uint32_t words[4] = {flags_, static_cast<std::uint32_t>(lo_),
                                    static_cast<std::uint32_t>(lo_ >> 32), hi_};
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b) out[4 * w + b] = static_cast<std::uint8_t>(words[w] >> (8 * b));
    return out;
}

std::string Decimal::to_plain_string() const {
    std::string s = is_sign_negative() ? "-" : "";
    s += magnitude_text(mantissa(), scale());
    return s;
}

std::string Decimal::display() const {
    std::string s = is_sign_negative() ? "\u2212" : "";
    s += magnitude_text(mantissa(), scale());
    return s;
}

std::string Decimal::repr() const {
    return "decimal(" + repr_string(to_plain_string()).str() + ")";
}

double Decimal::to_f64() const {
    u128 m = mantissa();
    unsigned s = scale();
    double result;
    if (s == 0) {
        result = static_cast<double>(m);
    } else {
        u128 p = kPow10[s];
        double whole = static_cast<double>(m / p);
        double pf = static_cast<double>(p);
        double fraction = static_cast<double>(m % p) / pf;
        result = fraction == 0 ? whole : std::round((whole + fraction) * pf) / pf;
    }
    return is_sign_negative() ? -result : result;
}

std::optional<std::int64_t> Decimal::to_i64() const {
    u128 whole = mantissa() / kPow10[scale()];
    constexpr u128 kLimit = static_cast<u128>(1) << 63;
    if (is_sign_negative()) {
        if (whole > kLimit) return std::nullopt;
        return static_cast<std::int64_t>(~static_cast<std::uint64_t>(whole) + 1);
    }
    if (whole >= kLimit) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::optional<Decimal> Decimal::checked_add(const Decimal& other) const {
    Aligned al = align(*this, other);
    if (is_sign_negative() == other.is_sign_negative())
        return finish(Wide::add(al.a, al.b), al.scale, false, is_sign_negative());
    if (al.a >= al.b) return finish(Wide::sub(al.a, al.b), al.scale, false, is_sign_negative());
    return finish(Wide::sub(al.b, al.a), al.scale, false, other.is_sign_negative());
}

std::optional<Decimal> Decimal::checked_sub(const Decimal& other) const {
    return checked_add(other.negated());
}

std::optional<Decimal> Decimal::checked_mul(const Decimal& other) const {
    Wide product = Wide::of(mantissa());
    product.mul(other.mantissa());
    return finish(product, scale() + other.scale(), false,
                  is_sign_negative() != other.is_sign_negative());
}

std::optional<Decimal> Decimal::checked_div(const Decimal& other) const {
    if (other.is_zero()) return std::nullopt;
    unsigned ideal = scale() > other.scale() ? scale() - other.scale() : 0;
    if (is_zero()) return make(0, ideal, false);
    // The quotient with one digit beyond the largest scale, so that finish()
    // sees the rounding digit; the remainder decides ties.
    unsigned s = kMaxScale + 1;
    Wide q = Wide::of(mantissa());
    q.mul_pow10(s + other.scale() - scale());
    bool sticky = q.divmod(other.mantissa()) != 0;
    if (!sticky) {
        // Exact: drop the trailing zeros beyond the natural scale.
        while (s > ideal) {
            Wide t = q;
            if (t.divmod(10) != 0) break;
            q = t;
            --s;
        }
    }
    return finish(q, s, sticky, is_sign_negative() != other.is_sign_negative());
}

std::optional<Decimal> Decimal::checked_rem(const Decimal& other) const {
    if (other.is_zero()) return std::nullopt;
    // The remainder has the larger scale and is below both the dividend and the
    // divisor in magnitude, so it always fits.
    Aligned al = align(*this, other);
    u128 r;
    if (al.a < al.b) {
        r = al.a.low();  // the dividend itself
    } else {
        // Here the divisor is at most the dividend; whichever was rescaled, the
        // divisor fits in 96 bits.
        r = al.a.divmod(al.b.low());
    }
    return make(r, al.scale, is_sign_negative() && r != 0);
}

std::optional<Decimal> Decimal::checked_pow(std::int64_t exponent) const {
    Decimal one = from_i64(1);
    if (exponent == 0) return one;
    std::uint64_t n = exponent < 0 ? ~static_cast<std::uint64_t>(exponent) + 1
                                   : static_cast<std::uint64_t>(exponent);
    Decimal acc = one;
    Decimal base = *this;
    for (;;) {
        if (n & 1) {
            auto next = acc.checked_mul(base);
            if (!next) return std::nullopt;
            acc = *next;
            if (n == 1) break;
        }
        n >>= 1;
        auto squared = base.checked_mul(base);
        if (!squared) return std::nullopt;
        base = *squared;
    }
    if (exponent < 0) return one.checked_div(acc);
    return acc;
}

Decimal Decimal::negated() const {
    return Decimal(lo_, hi_, flags_ ^ 0x80000000u);
}

Decimal Decimal::abs() const {
    return Decimal(lo_, hi_, flags_ & ~0x80000000u);
}

Decimal Decimal::trunc() const {
    return make(mantissa() / kPow10[scale()], 0, is_sign_negative());
}

Decimal Decimal::floor() const {
    u128 p = kPow10[scale()];
    u128 whole = mantissa() / p;
    if (is_sign_negative() && mantissa() % p != 0) ++whole;  // cannot overflow: scale > 0 here
    return make(whole, 0, is_sign_negative());
}

Decimal Decimal::ceil() const {
    u128 p = kPow10[scale()];
    u128 whole = mantissa() / p;
    if (!is_sign_negative() && mantissa() % p != 0) ++whole;
    return make(whole, 0, is_sign_negative());
}

Decimal Decimal::fract() const {
    return make(mantissa() % kPow10[scale()], scale(), is_sign_negative());
}

Decimal Decimal::round_to_places(std::uint32_t places) const {
    if (scale() <= places) return *this;
    u128 p = kPow10[scale() - places];
    u128 q = mantissa() / p;
    if (mantissa() % p >= p / 2) ++q;  // p is at least 10, so p / 2 is the exact half
    return make(q, places, is_sign_negative());
}

std::optional<Decimal> Decimal::round_to_digits(std::int32_t digits) const {
    if (digits >= 0) return round_to_places(static_cast<std::uint32_t>(digits));
    // To a multiple of 10^n: divide by 10^(scale + n) with the rounding, then
    // multiply back by 10^n. Computed exactly, so that no value that rounds to a
    // non-zero multiple is taken for zero.
    std::int64_t n = -static_cast<std::int64_t>(digits);
    std::int64_t total = scale() + n;
    u128 q = 0;
    if (total < static_cast<std::int64_t>(kPow10.size())) {  // otherwise the quotient is below 0.1
        u128 p = kPow10[static_cast<unsigned>(total)];
        q = mantissa() / p;
        if (mantissa() % p >= p / 2) ++q;
    }
    if (q == 0) return make(0, 0, is_sign_negative());
    if (n > static_cast<std::int64_t>(kMaxScale)) return std::nullopt;
    // q is at most mantissa / 10^total + 1, so the product stays below 2^97.
    u128 result = q * kPow10[static_cast<unsigned>(n)];
    if (result > kMaxMantissa) return std::nullopt;
    return make(result, 0, is_sign_negative());
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    bool a_neg = a.is_sign_negative() && !a.is_zero();
    bool b_neg = b.is_sign_negative() && !b.is_zero();
    if (a_neg != b_neg) return a_neg ? std::strong_ordering::less : std::strong_ordering::greater;
    Aligned al = align(a, b);
    auto magnitude = al.a <=> al.b;
    return a_neg ? 0 <=> magnitude : magnitude;
}

DecimalWarning decimal_float_literal_warning(std::string_view literal_source) {
    return {"creating a decimal using imprecise float literal",
            "use a string in the decimal constructor to avoid loss of precision: `decimal(" +
                repr_string(literal_source).str() + ")`"};
}

DecimalFromFloat construct_decimal_from_float(double value,
                                              std::optional<std::string_view> literal_source) {
    DecimalFromFloat out{std::nullopt, Decimal()};
    if (literal_source) out.warning = decimal_float_literal_warning(*literal_source);
    if (auto d = Decimal::from_f64(value)) {
        out.result = *d;
    } else {
        out.result = std::unexpected("float is not a valid decimal: " +
                                     repr_float(value, false, 0, true, "").str());
    }
    return out;
}

std::expected<Decimal, std::string> construct_decimal_from_str(std::string_view text) {
    static constexpr std::string_view kMinus = "\u2212";
    std::string replaced;
    replaced.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, kMinus.size()) == kMinus) {
            replaced += '-';
            i += kMinus.size();
        } else {
            replaced += text[i++];
        }
    }
    if (auto d = Decimal::parse(replaced)) return *d;
    return std::unexpected("invalid decimal: " + std::string(text));
}

}  // namespace quorel
