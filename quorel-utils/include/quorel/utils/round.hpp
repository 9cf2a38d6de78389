#pragma once

#include <cstdint>
#include <optional>

namespace quorel {

// Rounds to `digits` decimal places (negative: to tens, hundreds, ...), halves
// away from zero. Infinities and NaN come back unchanged.
double round_to_digits(double x, int16_t digits) noexcept;

// The same for integers; absent when the result does not fit.
std::optional<int64_t> round_int_to_digits(int64_t n, int16_t digits) noexcept;

}  // namespace quorel
