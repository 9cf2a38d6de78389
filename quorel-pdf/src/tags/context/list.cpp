/*
 * Builds list items from labels, bodies and bibliography entries as they arrive. The ListContext
 * carries the open item between calls: a label opens an LI and leaves it waiting, and the next
 * body or entry either completes that item or starts one with an empty label.
 */
#include "tags/context/list.hpp"

namespace quorel::pdf::tags {

namespace {

// A new LI with an empty label, when no label waits for this part.
GroupId item_for_part(ListContext& context, Groups& groups, GroupId list) {
    // Clearing the state uses up the waiting label, so a second body in a row gets an LI of its
    // own.
    const uint32_t state = context.state;
    context.state = 0;
    if (state == 0) {
        context.item = push_child_tag_group(groups, list, StructureKind::LI);
        push_child_tag_group(groups, context.item, StructureKind::Lbl);
    }
    return context.item;
}

}  // namespace

void list_add_label(ListContext& context, Groups& groups, GroupId list, GroupId label) {
    // Two labels in a row: the earlier item gets an empty LBody before the new one opens.
    if (context.state == 1) push_child_tag_group(groups, context.item, StructureKind::LBody);
    const GroupId item = push_child_tag_group(groups, list, StructureKind::LI);
    append_group_child(groups, item, label);
    context.state = 1;
    context.item = item;
}

void list_add_body(ListContext& context, Groups& groups, GroupId list, GroupId body) {
    const GroupId item = item_for_part(context, groups, list);
    append_group_child(groups, item, body);
    GroupChildren& children = groups.groups.get_mut(body).children;
    if (children.empty()) return;
    const auto* last = std::get_if<GroupChild::Group>(&children.back().value);
    if (!last || !groups.groups.get(last->id).kind.is<GroupKind::List>()) return;
    // The id is copied before pop_back destroys the child that `last` points into.
    const GroupId nested = last->id;
    children.pop_back();
    // The item already hangs under `list`, so appending the nested list now places it right after
    // that item.
    groups.groups.get_mut(nested).parent = list;
    append_group_child(groups, list, nested);
}

void list_add_bib_entry(ListContext& context, Groups& groups, GroupId list, GroupId entry) {
    const GroupId item = item_for_part(context, groups, list);
    const GroupId body = push_child_tag_group(groups, item, StructureKind::LBody);
    append_group_child(groups, body, entry);
}

}  // namespace quorel::pdf::tags
