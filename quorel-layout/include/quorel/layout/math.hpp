#pragma once
// The two entry points of math layout: a display equation over the regions
// of a flow, an inline one into the pieces of its paragraph.
#include <vector>

#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/query/locator.hpp"

namespace quorel::layout {

// One frame per region used; the number (if any) sits in each frame. The
// equation must be a block.
DiagResult<Fragment> layout_equation_block(const Content& equation, PassContext& engine,
                                           Locator locator, StyleChain styles,
                                           LayoutRegions regions);

// Frames and weak spaces where a line may break, or one frame for a formula
// of several lines. The equation must not be a block.
DiagResult<std::vector<InlinePiece>> layout_equation_inline(const Content& equation,
                                                            PassContext& engine, Locator locator,
                                                            StyleChain styles, Dimensions region);

}  // namespace quorel::layout
