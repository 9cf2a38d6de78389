/*
 * Turns a link target or a label into a target, resolving a label to the location of the element
 * it names and passing lookup errors on.
 */
#include "quorel/model/link_destination.hpp"

#include "quorel/foundations/content_ops.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

MessageResult<LinkTarget> link_destination(const LinkTargetOrLabel& target,
                                           const TrackedIntrospector& introspector) {
    if (const LinkTarget* destination = std::get_if<LinkTarget>(&target)) return *destination;
    MessageResult<Content> found = introspector_query_label(introspector, std::get<Label>(target));
    if (!found) return std::unexpected(std::move(found).error());
    std::optional<Location> location = content_location(*found);
    // A missing location is an internal error, not a message for the user.
    if (!location) throw_internal_error("indexed element without a location");
    return LinkTarget(*location);
}

}  // namespace quorel
