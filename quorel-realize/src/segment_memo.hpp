#pragma once
// Runs of a paged root's block-level children, realized once and reused
// across layout passes and compilations (see segment_memo.cpp).
#include <cstdint>

#include "quorel/foundations/content.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/shared_vector.hpp"
#include "state.hpp"

namespace quorel::realize {

// What realization does to the document's metadata from a style list.
enum class MetadataStep : uint8_t { document, locale };

// Whether the children of a sequence met now are realized run by run.
bool visits_in_segments(const RealizeState& state);
// Visits the children, each run of them between paragraph breaks (at the
// top level, with no group open) looked up first and stored after.
DiagResult<void> visit_in_segments(RealizeState& state, const SharedVector<Content>& children,
                                   StyleChain chain);

// What a run being recorded does beyond its pairs, told by the visit as it
// happens: an element located under `key` (before the locator hands out its
// location), a metadata step, a settle of the pairs told so far.
void note_located(RealizeState& state, Hash128 key);
void note_metadata(RealizeState& state, MetadataStep step, const Styles& list);
void note_settled(RealizeState& state);

}  // namespace quorel::realize
