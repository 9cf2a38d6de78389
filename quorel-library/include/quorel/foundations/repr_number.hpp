#pragma once
// Numbers as text. The representation reads back as the same value
// (`float.inf`, ASCII hyphen); the display uses typographic signs (U+2212,
// U+221E). Kept apart from the value headers so that code with its own
// payload types (colours) can use it.
#include <cstdint>
#include <string_view>

#include "quorel/utils/shared_string.hpp"

namespace quorel {

// The repr of a float: rounded to `digits` places first when `round` is set;
// `force_separator` gives 1.0 and the exponent form outside [1e-4, 1e16);
// otherwise the plain shortest decimal (1, 0.25). A unit follows the number,
// and the non-finite values become `float.nan * 1pt` and the like.
SharedString repr_float(double x, bool round, uint8_t digits, bool force_separator,
                        std::string_view unit);

// The text a float shows in the document: "NaN", "∞", U+2212 for negatives,
// never an exponent; negative zero shows as "0".
SharedString display_float(double x);

// `n` in `base` (2 to 36), lower-case digits, U+2212 before negatives.
SharedString format_int_radix(int64_t n, unsigned base);

}  // namespace quorel
