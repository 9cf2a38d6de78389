#pragma once
// The four corners of a box.
#include <cstdint>

namespace quorel {

// Clockwise from the top left; also the index into the corner arrays.
enum class Corner : uint8_t { top_left, top_right, bottom_right, bottom_left };

}  // namespace quorel
