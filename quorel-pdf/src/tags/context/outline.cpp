#include "tags/context/outline.hpp"

#include <algorithm>

#include "quorel/model/outline.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::pdf::tags {

namespace {

// Headings, and so outline entries, are tagged at most this deep; a deeper
// level would otherwise ask for one nested group per level.
constexpr uint64_t kMaxOutlineDepth = 65535;

}  // namespace

void outline_add_entry_at(OutlineContext& context, Groups& groups, GroupId outline, uint64_t level,
                          GroupId entry_group) {
    const std::size_t depth = std::min(level == 0 ? 0 : level - 1, kMaxOutlineDepth);
    std::vector<GroupId>& levels = context.levels;
    if (levels.size() < depth) {
        GroupId parent = levels.empty() ? outline : levels.back();
        while (levels.size() < depth) {
            parent = push_child_tag_group(groups, parent, StructureKind::Toc);
            levels.push_back(parent);
        }
    } else {
        // The deeper groups stay in the tree; they only stop being open.
        levels.resize(depth);
    }
    append_group_child(groups, levels.empty() ? outline : levels.back(), entry_group);
}

void outline_add_entry(OutlineContext& context, Groups& groups, GroupId outline,
                       const Content& entry, GroupId entry_group) {
    const OutlineEntryElem* fields = content_as<OutlineEntryElem>(entry);
    if (!fields) throw_internal_error("an outline entry group without its entry");
    outline_add_entry_at(context, groups, outline, fields->level.value, entry_group);
}

}  // namespace quorel::pdf::tags
