#pragma once
// The language's direct view of the previous pass's index: `here`, `locate`
// and `query`, and the members of the `location` type (`page`, `position`,
// `page-numbering`).
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/query/position.hpp"
#include "quorel/query/tracked_index.hpp"

namespace quorel {

// In the order the introspection area defines them.
const NativeFuncRecord& here_record();
const NativeFuncRecord& query_record();
const NativeFuncRecord& locate_record();

// page, position, page-numbering.
Scope build_location_scope();

// (page: int, x: length, y: length), in that order.
Dictionary position_to_dictionary(const PagePosition& position);

// The handle through which the functions ask the engine's index: the pass's
// own handle (so that questions reach its records), or one over the empty
// index before the first layout.
TrackedIntrospector engine_introspector(const PassContext& engine);
// The empty index of the first pass.
const Introspector& empty_introspector();

// The answer `LocatableSelector::resolve_unique` asks for: the location of
// the one element the selector names.
HintedMessageResult<Location> locatable_query_unique(const TrackedIntrospector& introspector,
                                                     const Selector& selector);

}  // namespace quorel
