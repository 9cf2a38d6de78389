#pragma once
// Debug texts of frames and their entries, for tests and failure messages:
// a frame lists its items without their positions, a group shows its frame,
// a link its destination, text, shapes, images and tags a short form.
#include <string>

#include "quorel/layout/frame.hpp"

namespace quorel {

// "Frame [" + the items' entries + "]".
std::string debug_text(const Frame& frame);
// "Group Frame […]", "Link(…)", "Text(\"…\")", "Shape { … }", "Image(…)" or
// the tag's own text. Nested groups are walked without native recursion.
std::string debug_text(const FrameEntry& entry);

}  // namespace quorel
