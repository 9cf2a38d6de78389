#pragma once
// The developer's views of a tag tree (see tag_tree_text).
#include <string>

#include "quorel/pdf/tagging.hpp"
#include "tags/tree/state.hpp"

namespace quorel::pdf::tags {

std::string converted_tree_text(const TreeState& state, const SpanPosition& position);

}  // namespace quorel::pdf::tags
