#pragma once
// The replay of the tag tree while pages are written: each walk event steps
// through the record the build made, opens and ends artifact marked content,
// keeps the active text attributes and boxes of each nesting level, and
// closes the groups the walk leaves.
#include "tags/tree/sink.hpp"
#include "tags/tree/state.hpp"

namespace quorel::pdf::tags {

// The group the walk is in.
GroupId current_group(const TreeState& state);

// The walk events. The surface is null while a page that is not exported is
// replayed: the state moves on and nothing is written. A read past the
// record, an empty nesting stack or closing the root throws InternalError.
void replay_tag_start(TreeState& state, MarkSink* surface);
void replay_tag_end(TreeState& state, MarkSink* surface);
void replay_group_start(TreeState& state, MarkSink* surface);
void replay_group_end(TreeState& state, MarkSink* surface);

// Whether every recorded event has been replayed: each cursor at its end
// and only the bottom nesting entry left.
bool replay_complete(const TreeState& state);

// An artifact open across a page break is ended at the bottom of one page
// and begun again at the top of the next.
void resume_artifact(const TreeState& state, MarkSink& surface);
void suspend_artifact(const TreeState& state, MarkSink& surface);

}  // namespace quorel::pdf::tags
