/*
 * Replays the recorded sequence of current groups while a page is converted. Each replay function
 * moves the cursor one event on and compares the group before with the group after; if they are
 * equal, nothing opens or closes. Tag starts and ends work within the top nesting entry, whereas
 * group starts and ends push and pop an entry of their own. Breaks and end overrides are matched
 * to the cursor by position, so the calls must come in the order in which the events were
 * recorded.
 */
#include "tags/tree/convert.hpp"

#include "quorel/utils/internal_error.hpp"
#include "tags/tree/close.hpp"

namespace quorel::pdf::tags {

namespace {

struct Step {
    GroupId before;
    GroupId after;
};

TagStackEntry& current_entry(TreeState& state) {
    if (state.stack.empty()) throw_internal_error("the tag nesting stack is empty");
    return state.stack.back();
}

Step step(TreeState& state) {
    // The first entry is the group current before any event, so four entries allow three steps and
    // a fourth throws.
    if (state.progression_cursor + 1 >= state.progression.size())
        throw_internal_error("the page conversion went past the recorded tag events");
    const GroupId before = state.progression[state.progression_cursor];
    ++state.progression_cursor;
    return {before, state.progression[state.progression_cursor]};
}

const Group& group_of(const TreeState& state, GroupId id) {
    return state.groups.groups.get(id);
}

const TextAttr* text_attr_of(const Group& group) {
    const auto* k = group.kind.as<GroupKind::TextAttr>();
    return k ? &k->attr : nullptr;
}

void begin_artifact(MarkSink* surface, pdfw::ArtifactKind kind) {
    // Without a surface no mark is written, but callers still record the artifact in the entry, so
    // the nesting state develops the same way.
    if (surface) surface->start_artifact(kind);
}

// Whether a break sits at the cursor; it is consumed then.
const TreeBreak* take_break(TreeState& state) {
    // Only the next break is looked at, so breaks must be sorted by position. One that the cursor
    // has passed would block those behind it and make replay_complete false. The position is
    // compared after the step has moved the cursor.
    if (state.break_cursor >= state.breaks.size()) return nullptr;
    const TreeBreak& next = state.breaks[state.break_cursor];
    if (next.position != state.progression_cursor) return nullptr;
    ++state.break_cursor;
    return &next;
}

void apply_break(TreeState& state, MarkSink* surface, const TreeBreak& at, Step s) {
    GroupId closing = s.before;
    // Each close returns the direct parent, which is the next group to close.
    for (uint16_t i = 0; i < at.closed; ++i) closing = close_group(state, surface, closing);
    if (at.opened == 0) return;
    TagStackEntry& entry = current_entry(state);
    // Taken after the closes, so these mark where the newly opened groups begin in the entry.
    const std::size_t bbox_at = entry.bboxes.size();
    const std::size_t attr_at = entry.text_attrs.size();
    std::optional<std::pair<GroupId, pdfw::ArtifactKind>> artifact;
    GroupId at_group = s.after;
    // The walk goes from the innermost opened group outward, and inserting at a fixed index
    // restores outermost-first order. With box 1 open, an inner box 7 and an outer box 4 give
    // first 1, 7 and then 1, 4, 7. For artifacts the last one found wins, which is the outermost.
    for (uint16_t i = 0; i < at.opened; ++i) {
        const Group& group = group_of(state, at_group);
        if (std::optional<pdfw::ArtifactKind> kind = group_artifact_kind(group.kind))
            artifact = std::pair{at_group, *kind};
        if (std::optional<BBoxIdx> bbox = group_bbox(group.kind))
            entry.bboxes.insert(entry.bboxes.begin() + std::ptrdiff_t(bbox_at), *bbox);
        if (const TextAttr* attr = text_attr_of(group)) {
            entry.cached_attrs.reset();
            entry.text_attrs.insert(entry.text_attrs.begin() + std::ptrdiff_t(attr_at),
                                    {at_group, *attr});
        }
        if (!group.parent) break;
        at_group = *group.parent;
    }
    // An artifact still open in the entry already covers the new groups, so no second one is
    // started inside it.
    if (!entry.artifact && artifact) {
        begin_artifact(surface, artifact->second);
        entry.artifact = artifact;
    }
}

}  // namespace

GroupId current_group(const TreeState& state) {
    // Unlike a step, this may read the last entry, so it still works once the events are used up.
    if (state.progression_cursor >= state.progression.size())
        throw_internal_error("the page conversion went past the recorded tag events");
    return state.progression[state.progression_cursor];
}

void replay_tag_start(TreeState& state, MarkSink* surface) {
    const Step s = step(state);
    if (s.before == s.after) return;
    // At a break the step closes or opens several groups, and apply_break then replaces the single
    // open below.
    if (const TreeBreak* at = take_break(state)) return apply_break(state, surface, *at, s);
    TagStackEntry& entry = current_entry(state);
    const Group& group = group_of(state, s.after);
    if (!entry.artifact)
        if (std::optional<pdfw::ArtifactKind> kind = group_artifact_kind(group.kind)) {
            begin_artifact(surface, *kind);
            entry.artifact = std::pair{s.after, *kind};
        }
    if (std::optional<BBoxIdx> bbox = group_bbox(group.kind)) entry.bboxes.push_back(*bbox);
    if (const TextAttr* attr = text_attr_of(group)) {
        entry.cached_attrs.reset();
        entry.text_attrs.emplace_back(s.after, *attr);
    }
}

void replay_tag_end(TreeState& state, MarkSink* surface) {
    const Step s = step(state);
    if (s.before == s.after) return;
    if (const TreeBreak* at = take_break(state)) return apply_break(state, surface, *at, s);
    close_group(state, surface, s.before);
}

void replay_group_start(TreeState& state, MarkSink* surface) {
    const Step s = step(state);
    if (s.before == s.after) return;
    const TagStackEntry& outer = current_entry(state);
    // The outer artifact's marks end, but its entry keeps the record, from which replay_group_end
    // starts it again.
    if (outer.artifact && surface) surface->end_marked_content();
    TagStackEntry entry;
    // The new entry takes nothing from the one below. It is rebuilt from the whole ancestor chain
    // of the new group, whose parents may differ from the groups open around it. Inserting at the
    // front keeps the outermost first, and the outermost artifact wins.
    std::optional<GroupId> at = s.after;
    while (at) {
        const Group& group = group_of(state, *at);
        if (std::optional<pdfw::ArtifactKind> kind = group_artifact_kind(group.kind))
            entry.artifact = std::pair{*at, *kind};
        if (std::optional<BBoxIdx> bbox = group_bbox(group.kind))
            entry.bboxes.insert(entry.bboxes.begin(), *bbox);
        if (const TextAttr* attr = text_attr_of(group))
            entry.text_attrs.insert(entry.text_attrs.begin(), {*at, *attr});
        at = group.parent;
    }
    if (entry.artifact) begin_artifact(surface, entry.artifact->second);
    state.stack.push_back(std::move(entry));
}

void replay_group_end(TreeState& state, MarkSink* surface) {
    const Step s = step(state);
    if (s.before == s.after) return;
    GroupId closing = s.before;
    // An override names the group to close in place of the recorded one. Like breaks, overrides
    // are used up in order of position.
    if (state.override_cursor < state.group_end_overrides.size() &&
        state.group_end_overrides[state.override_cursor].position == state.progression_cursor) {
        closing = state.group_end_overrides[state.override_cursor].group;
        ++state.override_cursor;
    }
    // This must precede the pop, because closing works on the top entry, which is still the
    // group's own.
    close_group(state, surface, closing);
    if (state.stack.size() < 2) throw_internal_error("a tag group ended that never started");
    // An artifact still recorded here was begun for an ancestor of the closed group, so the close
    // did not end it. Its marks must end before the outer entry's artifact starts again.
    if (state.stack.back().artifact && surface) surface->end_marked_content();
    state.stack.pop_back();
    if (const auto& artifact = state.stack.back().artifact)
        begin_artifact(surface, artifact->second);
}

bool replay_complete(const TreeState& state) {
    // Complete means that the cursor is on the last entry, each break and override was used, and
    // only the bottom nesting entry is left.
    return state.progression_cursor + 1 == state.progression.size() &&
           state.break_cursor == state.breaks.size() &&
           state.override_cursor == state.group_end_overrides.size() && state.stack.size() == 1;
}

// Resume and suspend write marks only and leave the entry's record alone, so a suspended artifact
// can be resumed with the same kind.
void resume_artifact(const TreeState& state, MarkSink& surface) {
    if (!state.stack.empty() && state.stack.back().artifact)
        surface.start_artifact(state.stack.back().artifact->second);
}

void suspend_artifact(const TreeState& state, MarkSink& surface) {
    if (!state.stack.empty() && state.stack.back().artifact) surface.end_marked_content();
}

}  // namespace quorel::pdf::tags
