#pragma once
// Item edits of finished frames that layout routines share.
#include <vector>

#include "quorel/layout/frame.hpp"

namespace quorel::layout {

// Inserts the items, in their order, before the frame's existing ones (so
// they are drawn first, below everything already there).
void frame_prepend_items(Frame& frame, std::vector<FrameItem> items);

// Keeps only introspection tags, recursing into groups and dropping groups
// left without items; size and baseline stay. Hidden content keeps its
// space and its elements' locations but draws nothing.
void frame_hide(Frame& frame);

}  // namespace quorel::layout
