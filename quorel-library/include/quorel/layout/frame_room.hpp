#pragma once
// Giving back the room a frame's item list grew into.
#include "quorel/layout/frame.hpp"

namespace quorel {

// A list grown item by item holds up to twice its items, and a document
// keeps every list its pages are made of. For a frame that is done growing:
// where no one else holds its list, a list with more than a quarter of its
// room unused is cut to its items (its hash and summary stay as they are).
void frame_trim_room(Frame& frame);

}  // namespace quorel
