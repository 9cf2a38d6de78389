#pragma once
// Numbers as generated documents (SVG, colour-glyph pictures) write them.
#include <string>

namespace quorel {

// Shortest decimal that reads back as the same value at its width, in fixed
// notation: integers without a point, "-0" with its sign, "0" for a value
// that is not finite.
std::string format_number(float value);
std::string format_number(double value);

}  // namespace quorel
