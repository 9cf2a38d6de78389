#pragma once
// The realization of a container's body, memoised apart from its layout:
// a body laid out in many regions (a grid cell measured and laid out) is
// realized once.
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/realize/realize.hpp"

namespace quorel::layout {

// As `realize::realize` of a paged container under `inner`, the locator a
// memoised fragment body runs under (no local value, linked to `outer`, the
// locator the fragment was asked under): the pairs point into `content` or
// into what `arenas` keeps.
DiagResult<std::vector<realize::RealizedPair>> realize_container_memoized(
    PassContext& engine, const Locator& outer, const Locator& inner,
    realize::RealizationArenas& arenas, const Content& content, StyleChain styles,
    realize::ContainerContentKind& kind);

}  // namespace quorel::layout
