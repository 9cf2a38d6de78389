#pragma once
// Outlines: a flat run of entries, each knowing its level. The outline
// context nests deeper levels in TOC groups, each a sibling after the
// entries of the level above.
#include <vector>

#include "quorel/foundations/content.hpp"
#include "tags/groups.hpp"

namespace quorel::pdf::tags {

struct OutlineContext {
    // The open TOC groups of the levels below the first, deepest last.
    std::vector<GroupId> levels;
};

// `entry` is the `outline.entry` element; its level counts from 1.
void outline_add_entry(OutlineContext& context, Groups& groups, GroupId outline,
                       const Content& entry, GroupId entry_group);
// The same with the level given.
void outline_add_entry_at(OutlineContext& context, Groups& groups, GroupId outline, uint64_t level,
                          GroupId entry_group);

}  // namespace quorel::pdf::tags
