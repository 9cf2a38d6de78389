#pragma once

// The number text of the geometry types' debug texts (their reprs use the
// value layer's float repr).

#include <string>

namespace quorel::layout_text {

// The implementation's own text of a float: the shortest text that reads back
// to the same value, with at least one fractional digit (12.0, 0.5).
std::string debug_float(double value);

}  // namespace quorel::layout_text
