#pragma once

// Number texts shared by the reprs and debug texts of the geometry types.

#include <string>
#include <string_view>

namespace quorel::layout_text {

// The repr of a measure: rounded to two places (halves away from zero), the
// shortest plain decimal without exponent or trailing ".0", then the unit.
// Non-finite values read back as "float.inf * 1pt" and the like.
std::string repr_measure(double value, std::string_view unit);

// The implementation's own text of a float: the shortest text that reads back
// to the same value, with at least one fractional digit (12.0, 0.5).
std::string debug_float(double value);

}  // namespace quorel::layout_text
