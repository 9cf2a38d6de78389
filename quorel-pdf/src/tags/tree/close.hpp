#pragma once
// Leaving a group during page conversion: what the group started in the
// current nesting entry ends, and the group is attached where the structure
// wants it (its parent, or the context of the table, grid, list, outline or
// figure around it).
#include "tags/tree/sink.hpp"
#include "tags/tree/state.hpp"

namespace quorel::pdf::tags {

// Closes the group and returns its direct parent, also when the group went
// elsewhere. The surface is null while a page that is not exported is
// replayed. Closing the root or a figure wrapper is an internal error.
GroupId close_group(TreeState& state, MarkSink* surface, GroupId group);
// Whether the logical child has closed.
bool logical_child_closed(const TreeState& state, GroupId id);

}  // namespace quorel::pdf::tags
