/*
 * Turns a selector into a location: one that already holds a location is answered at once, ahead
 * of the context check, while the rest must pass that check and then go to the supplied query
 * callback.
 */
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/selector.hpp"

namespace quorel {

HintedMessageResult<Location> LocatableSelector::resolve_unique(
    const TrackedIntrospector* introspector, const Context& context,
    UniqueQuery query_unique) const {
    if (const auto* s = selector.get_if<LocationSelector>()) return s->location;
    QTRY(context_introspect(context));
    // Before the first layout there is nothing to find.
    if (!introspector || !query_unique)
        return std::unexpected(
            hinted_message_from_text(SharedString("selector does not match any element")));
    return query_unique(*introspector, selector);
}

}  // namespace quorel
