/*
 * Closes one tag group per call while a page's recorded tag events are replayed. First it undoes
 * what the group put into the top nesting entry: its artifact, its bounding box, its text
 * attribute. Then the group's kind and its nearest non-transparent ancestor decide where it goes:
 * to its direct parent, or into the table, grid, list, outline or figure context that this
 * ancestor owns. The replay functions in convert.cpp drive this, and they use the returned direct
 * parent to close several nested groups in a row.
 */
#include "tags/tree/close.hpp"

#include "quorel/foundations/content_ops.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::pdf::tags {

namespace {

using K = GroupKind;

Group& group_of(TreeState& state, GroupId id) {
    return state.groups.groups.get_mut(id);
}

// The nearest ancestor from `parent` up that is not transparent.
GroupId structural_parent(TreeState& state, GroupId parent) {
    // The walk also stops at a group without a parent, so a root is returned even if it counts as
    // transparent.
    GroupId at = parent;
    while (transparent_for_structure(group_of(state, at).kind)) {
        const std::optional<GroupId> up = group_of(state, at).parent;
        if (!up) break;
        at = *up;
    }
    return at;
}

// Ends what the group began in the current entry.
void end_in_entry(TreeState& state, MarkSink* surface, GroupId id) {
    // The group must have begun in the top entry, so the caller closes it before popping that
    // entry.
    TagStackEntry& entry = state.stack.back();
    // Only the group that began the artifact ends it. An artifact group nested in another one
    // never took this slot, so its end leaves the outer marked content open.
    if (entry.artifact && entry.artifact->first == id) {
        entry.artifact.reset();
        if (surface) surface->end_marked_content();
    }
    // Boxes are stacked outermost first, so a closing group's box can only be the last: with boxes
    // 1 and 2 open, closing the group of box 2 leaves 1. A different last box is left alone.
    if (std::optional<BBoxIdx> bbox = group_bbox(group_of(state, id).kind))
        if (!entry.bboxes.empty() && entry.bboxes.back() == *bbox) entry.bboxes.pop_back();
    entry.cached_attrs.reset();
    if (!entry.text_attrs.empty() && entry.text_attrs.back().first == id)
        entry.text_attrs.pop_back();
}

// The search begins at the parent of the logical parent, so a logical parent that is itself an
// artifact does not count.
bool inside_artifact_above(TreeState& state, GroupId logical_parent) {
    std::optional<GroupId> at = group_of(state, logical_parent).parent;
    while (at) {
        const Group& group = group_of(state, *at);
        if (group_artifact_kind(group.kind)) return true;
        at = group.parent;
    }
    return false;
}

}  // namespace

bool logical_child_closed(const TreeState& state, GroupId id) {
    // The flags reach only as far as the highest logical child closed so far; an index beyond them
    // means not closed yet.
    return id.index() < state.closed_logical.size() && state.closed_logical[id.index()];
}

GroupId close_group(TreeState& state, MarkSink* surface, GroupId id) {
    Groups& groups = state.groups;
    if (!group_of(state, id).parent) throw_internal_error("the root tag group was closed");
    // Both parents are read before the branches below change the group's own parent, because the
    // direct one is also the return value.
    const GroupId parent = *group_of(state, id).parent;
    const GroupId structural = structural_parent(state, parent);
    end_in_entry(state, surface, id);

    GroupKind::Variant& kind = group_of(state, id).kind.value;
    if (std::holds_alternative<K::LogicalChild>(kind)) {
        // Indexed by group and grown on demand: closing group 5 while the flags are empty makes
        // six of them, with only the last set.
        if (state.closed_logical.size() <= id.index())
            state.closed_logical.resize(id.index() + 1, 0);
        state.closed_logical[id.index()] = 1;
    }
    GroupKind::Variant& above = group_of(state, structural).kind.value;
    // A group handed to a context is re-parented to the structural ancestor, which skips the
    // transparent groups between. One that is simply appended stays with its direct parent.
    auto adopt = [&] { group_of(state, id).parent = structural; };
    auto append = [&] { append_group_child(groups, parent, id); };

    if (std::holds_alternative<K::Root>(kind) || std::holds_alternative<K::FigureWrapper>(kind))
        throw_internal_error("a tag group that the walk never ends was closed");

    if (const auto* k = std::get_if<K::LogicalParent>(&kind)) {
        const std::optional<Location> location = content_location(k->element);
        if (!location) throw_internal_error("a logical parent has no location");
        auto found = groups.located_groups.find(*location);
        // The children are taken only by the group registered for the location; another logical
        // parent with the same location gets none of them here.
        if (found != groups.located_groups.end() && found->second.group == id) {
            auto children = state.logical_children.index.find(*location);
            if (children != state.logical_children.index.end()) {
                // Copied: appending reaches into the groups the list names.
                const absl::InlinedVector<GroupId, 4> list =
                    state.logical_children.entries[children->second].second;
                append_group_children(groups, id, list);
                // A child can be appended before its own frame has closed. Such children are noted
                // in waiting_logical, while their position among the parent's children is already
                // set.
                for (GroupId child : list)
                    if (!logical_child_closed(state, child)) state.waiting_logical.push_back(child);
            }
        }
        append();
    } else if (const auto* k = std::get_if<K::LogicalChild>(&kind)) {
        // An inheriting child is appended where it stands, except directly under a logical parent,
        // where this branch leaves it out.
        if (k->inherit) {
            if (!group_of(state, parent).kind.is<K::LogicalParent>()) append();
        } else {
            // A child that does not inherit is written here only if an artifact encloses its
            // logical parent and no artifact is open in the current entry. Otherwise this branch
            // attaches it nowhere.
            const bool write_here = k->parent && inside_artifact_above(state, *k->parent) &&
                                    !state.stack.back().artifact;
            if (write_here) append();
        }
    } else if (std::holds_alternative<K::OutlineEntry>(kind)) {
        if (const auto* outline = std::get_if<K::Outline>(&above)) {
            adopt();
            const Content element = std::get<K::OutlineEntry>(kind).element;
            outline_add_entry(state.outlines.get_mut(outline->context), groups, structural, element,
                              id);
        } else {
            append();
        }
    } else if (std::holds_alternative<K::TableCell>(kind)) {
        if (const auto* table = std::get_if<K::Table>(&above)) {
            adopt();
            const K::TableCell cell = std::get<K::TableCell>(kind);
            insert_table_cell(state.tables.get_mut(table->context), cell.element, cell.tag, id);
        } else {
            append();
        }
    } else if (std::holds_alternative<K::GridCell>(kind)) {
        if (const auto* grid = std::get_if<K::Grid>(&above)) {
            adopt();
            const Content element = std::get<K::GridCell>(kind).element;
            grid_context_add_cell(state.grids.get_mut(grid->context), element, id);
        } else {
            append();
        }
    } else if (const auto* k = std::get_if<K::CellArtifact>(&kind)) {
        // The assignment replaces the variant that k points into, so k must not be used after it.
        // The new kind is built from k's value before the old one goes.
        if (k->kind) {
            kind = K::Artifact{*k->kind};
        } else {
            kind = K::Transparent{};
        }
        append();
    } else if (std::holds_alternative<K::ListItemLabel>(kind) ||
               std::holds_alternative<K::ListItemBody>(kind) ||
               std::holds_alternative<K::BibEntry>(kind)) {
        if (const auto* list = std::get_if<K::List>(&above)) {
            adopt();
            ListContext& context = state.lists.get_mut(list->context);
            if (std::holds_alternative<K::ListItemLabel>(kind)) {
                list_add_label(context, groups, structural, id);
            } else if (std::holds_alternative<K::ListItemBody>(kind)) {
                list_add_body(context, groups, structural, id);
            } else {
                list_add_bib_entry(context, groups, structural, id);
            }
        } else {
            append();
        }
    } else if (std::holds_alternative<K::TermsItemLabel>(kind)) {
        if (auto* body = std::get_if<K::TermsItemBody>(&above)) {
            // The label is only remembered here. It closes before the body around it, and the
            // body's own close puts both into the list.
            body->label = id;
        } else {
            append();
        }
    } else if (const auto* k = std::get_if<K::TermsItemBody>(&kind)) {
        if (const auto* list = std::get_if<K::List>(&above)) {
            // Label and list index are copied out first, since the list calls below receive the
            // group store that k and the list pointer refer into.
            const std::optional<GroupId> label = k->label;
            const ListIdx index = list->context;
            adopt();
            ListContext& context = state.lists.get_mut(index);
            if (label) {
                // The label still has the body as its parent. It moves up beside the body and is
                // added first, so the list sees label, then body.
                group_of(state, *label).parent = structural;
                list_add_label(context, groups, structural, *label);
            }
            list_add_body(state.lists.get_mut(index), groups, structural, id);
        } else {
            append();
        }
    } else if (const auto* k = std::get_if<K::Figure>(&kind)) {
        // Context and span are copied before the wrapper is added to the store that k points into.
        // The result is parent, wrapper, figure, with wrapper and figure sharing one figure
        // context; the wrapper is attached here because it is never closed itself.
        const FigureIdx context = k->context;
        const NodeSpan span = group_of(state, id).span;
        const GroupId wrapper = append_group(
            groups, Group{{}, GroupKind{K::FigureWrapper{context}}, span, parent, false});
        append_group_child(groups, parent, wrapper);
        group_of(state, id).parent = wrapper;
        append_group_child(groups, wrapper, id);
    } else if (std::holds_alternative<K::Caption>(kind)) {
        if (const auto* figure = std::get_if<K::Figure>(&above)) {
            // The caption goes to the figure's context and not among the figure group's children,
            // and its parent stays as it was.
            state.figures.get_mut(figure->context).captions.push_back(id);
        } else {
            append();
        }
    } else if (std::holds_alternative<K::Link>(kind)) {
        // This tests the direct parent, not the structural one, so a transparent group between
        // entry and link means no Reference group is put around the link.
        if (group_of(state, parent).kind.is<K::OutlineEntry>()) {
            const GroupId reference =
                push_child_tag_group(groups, parent, StructureKind::Reference);
            group_of(state, id).parent = reference;
            append_group_child(groups, reference, id);
        } else {
            append();
        }
    } else {
        // The table is queued for planning only if the state asks for it, and is then appended
        // like any plain group.
        if (const auto* k = std::get_if<K::Table>(&kind); k && state.plan_tables_when_closed)
            state.closed_tables.push_back(k->context);
        append();
    }
    // Still the parent from before any re-parenting, so a caller closing outward passes through
    // the transparent groups too and closes each in turn.
    return parent;
}

}  // namespace quorel::pdf::tags
