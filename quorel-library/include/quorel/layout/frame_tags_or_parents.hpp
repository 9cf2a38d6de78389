#pragma once
// Whether a walk that builds the tree of tags from the pages must enter a
// frame: it holds a tag, or a group with a logical parent (whose content the
// tree places under that parent), at any depth. Read from the summary the
// item lists keep (frame_tag_kinds), so most line frames are passed at one
// read.
#include "quorel/layout/frame.hpp"

namespace quorel {

bool frame_holds_tags_or_parents(const Frame& frame);

}  // namespace quorel
