#pragma once
// Resolving what a link element holds into where it leads.
#include "quorel/diag/diagnostic.hpp"
#include "quorel/model/link_target.hpp"
#include "quorel/query/tracked_index.hpp"

namespace quorel {

// A destination as it is; a label through the tracked `query_label` of the
// previous pass's index, whose two label errors come back unchanged.
MessageResult<LinkTarget> link_destination(const LinkTargetOrLabel& target,
                                           const TrackedIntrospector& introspector);

}  // namespace quorel
