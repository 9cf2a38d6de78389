#pragma once
// Block layout: a block sizes itself, pads its body by its inset, may clip
// it, draws its fill and stroke beneath it and, when breakable, spreads over
// the regions it is given.
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/flow/region_ops.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/layout/spacing.hpp"
#include "quorel/query/locator.hpp"

namespace quorel::layout {

// One frame for one region (unbreakable blocks and blocks sized in fractions).
DiagResult<Frame> layout_single_block(const Content& block, PassContext& engine, Locator locator,
                                      StyleChain styles, LayoutRegion region);
// One frame per region used.
DiagResult<Fragment> layout_multi_block(const Content& block, PassContext& engine, Locator locator,
                                        StyleChain styles, LayoutRegions regions);

// The region an unbreakable body is laid out in: the given sizes resolved
// against the base (auto and fractions take the base), less the inset; an
// axis expands when it was given and came out finite.
LayoutRegion unbreakable_pod(const Smart<Relative>& width, const SizeSpec& height,
                             const SidesResolved& inset, const StyleChain& styles, Dimensions base);
LayoutRegion unbreakable_pod(const SizeSpec& width, const SizeSpec& height,
                             const SidesResolved& inset, const StyleChain& styles, Dimensions base);

// Grows the frame around the inset, which is a share of the grown size (an
// axis whose ratios reach 100% grows by its absolute parts alone), and moves
// its contents by the left and top inset.
void grow_by_inset(Frame& frame, const SidesResolved& inset);

// The regions a breakable body is laid out in.
OwnedRegions breakable_pod(const Smart<Relative>& width, const SizeSpec& height,
                           const SidesResolved& inset, const StyleChain& styles,
                           const LayoutRegions& regions);

// A fixed height spread over the regions: the first entry is the first
// region's share, the others the backlog. What does not fit overflows the
// last region used.
std::vector<AbsoluteLength> distribute_fixed_height(AbsoluteLength height, LayoutRegions regions);

}  // namespace quorel::layout
