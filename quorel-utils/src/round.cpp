#include "quorel/utils/round.hpp"

#include <cmath>

namespace quorel {

double round_to_digits(double x, int16_t digits) noexcept {
    if (!std::isfinite(x)) return x;
    if (digits >= 0) {
        // Beyond 2^53 every float is an integer; beyond 14 digits x * p could lose x.
        if (digits > 14 || std::fabs(x) >= 9007199254740992.0) return x;
        if (digits == 0) return std::round(x);
        double p = std::pow(10.0, digits);
        return std::round(x * p) / p;
    }
    if (digits < -308) return std::copysign(0.0, x);
    double p = std::pow(10.0, -static_cast<int>(digits));
    return std::round(x / p) * p;
}

std::optional<int64_t> round_int_to_digits(int64_t n, int16_t digits) noexcept {
    if (digits >= 0) return n;
    int e = -static_cast<int>(digits) - 1;
    if (e > 18) return 0;  // 10^19 does not fit: every integer rounds to 0
    int64_t b = 1;
    for (int i = 0; i < e; ++i) b *= 10;
    int64_t q = n / b;
    if (q == 0) return 0;
    int64_t r = q % 10;  // sign of q
    int64_t abs_r = r < 0 ? -r : r;
    if (abs_r >= 5) {
        int64_t step = q > 0 ? 10 - abs_r : -(10 - abs_r);
        if (__builtin_add_overflow(q, step, &q)) return std::nullopt;
    } else {
        q -= r;
    }
    int64_t out;
    if (__builtin_mul_overflow(q, b, &out)) return std::nullopt;
    return out;
}

}  // namespace quorel
