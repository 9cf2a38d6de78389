/*
 * Settles a figure's outcome from its alternative text or the shape of its group tree, then moves
 * its captions. Placing them in a table empties the context's list, so the wrapper step after it
 * adds nothing. Otherwise the list is kept, and a second run would insert the same captions again:
 * call it once per figure.
 */
#include "tags/resolve/captions.hpp"

#include "tags/reads.hpp"

namespace quorel::pdf::tags {

namespace {

using K = GroupKind;

// Makes `parent` the parent of each caption and puts them first among its
// children. Captions taken into a table leave the context; those placed in
// the wrapper stay listed, which makes the wrapper a division.
void insert_captions(Groups& groups, GroupId parent, std::vector<GroupId>& captions, bool take) {
    if (captions.empty()) return;
    // Inserted as one block: captions A, B before child X give A, B, X, where inserting each at
    // the front would give B, A, X.
    std::vector<GroupChild> front;
    for (GroupId caption : captions) {
        groups.groups.get_mut(caption).parent = parent;
        front.push_back(GroupChild{GroupChild::Group{caption}});
    }
    GroupChildren& children = groups.groups.get_mut(parent).children;
    children.insert(children.begin(), front.begin(), front.end());
    if (take) captions.clear();
}

}  // namespace

void place_figure_captions(TreeState& state, FigureIdx index) {
    FigureContext& context = state.figures.get_mut(index);
    Groups& groups = state.groups;
    const GroupId figure = context.group;
    const std::optional<GroupId> wrapper = groups.groups.get(figure).parent;
    if (figure_alt(context.figure)) {
        context.outcome = FigureOutcome::AsFigure;
    } else {
        GroupId at = figure;
        bool settled = false;
        // Steps down through transparent groups while each holds exactly one child; a lone leaf,
        // no child or several end the walk unsettled.
        while (true) {
            const Group& group = groups.groups.get(at);
            if (group.children.size() != 1) break;
            const auto* only = std::get_if<GroupChild::Group>(&group.children.front().value);
            if (!only) break;
            const GroupKind& kind = groups.groups.get(only->id).kind;
            if (transparent_for_structure(kind)) {
                at = only->id;
                continue;
            }
            if (kind.is<K::Table>()) insert_captions(groups, only->id, context.captions, true);
            context.outcome = FigureOutcome::AsContent;
            settled = true;
            break;
        }
        if (!settled) {
            // Two loose leaves give AsFigure; a leaf beside a group keeps the outcome the context
            // had.
            bool any_group = false;
            for (const GroupChild& child : groups.groups.get(figure).children)
                any_group = any_group || std::holds_alternative<GroupChild::Group>(child.value);
            if (!any_group) context.outcome = FigureOutcome::AsFigure;
        }
    }
    if (wrapper) insert_captions(groups, *wrapper, context.captions, false);
}

}  // namespace quorel::pdf::tags
