#pragma once
// Float semantics that C++ does not give directly, shared by the scalar and
// the SIMD instructions.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace wasm {

template <class F>
F wasm_min(F a, F b) {
    if (std::isnan(a) || std::isnan(b)) return a + b;  // a NaN, quieted
    if (a == b) return std::signbit(a) ? a : b;        // min(-0, +0) is -0
    return a < b ? a : b;
}
template <class F>
F wasm_max(F a, F b) {
    if (std::isnan(a) || std::isnan(b)) return a + b;
    if (a == b) return std::signbit(a) ? b : a;
    return a > b ? a : b;
}

// Rounding functions may hand a signalling NaN back as it is; the result
// must be a quiet one.
template <class F, class R>
F rounded(F x, R round) {
    if (std::isnan(x)) return x + x;
    return round(x);
}

// Saturating conversion of a float to an integer type.
template <class I, class F>
I trunc_sat(F x) {
    if (std::isnan(x)) return 0;
    constexpr F lo = F(std::numeric_limits<I>::min());
    // 2^bits (or 2^(bits-1)) is exact in both float types.
    constexpr F hi = -F(std::numeric_limits<I>::min()) * (std::is_signed_v<I> ? F(1) : F(0)) +
                     (std::is_signed_v<I> ? F(0) : F(2) * F(uint64_t(1) << (sizeof(I) * 8 - 1)));
    if (x < lo) return std::numeric_limits<I>::min();
    if (x >= hi) return std::numeric_limits<I>::max();
    return I(x);
}

}  // namespace wasm
