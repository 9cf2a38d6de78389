#pragma once
// Routines the paged rules hand to layout or share: the repeat of a body
// across the available width, the `layout` callback with the region's size,
// and the inset and alignment of a grid or table cell's body.
#include <optional>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/query/locator.hpp"

namespace quorel::layout {

// Copies of a `repeat` element's body side by side over the region's width
// (at most 1000), spaced by `gap` and, when `justify`, spread to fill it.
// "repeat with no size restrictions" when the width or the body's height is
// not finite.
DiagResult<Frame> layout_repeat(const Content& repeat, PassContext& engine, Locator locator,
                                StyleChain styles, LayoutRegion region);

// Calls a `layout` element's function with the current region's width and
// full height and lays out what it returns into the same regions.
DiagResult<Fragment> layout_with_size_callback(const Content& layout, PassContext& engine,
                                               Locator locator, StyleChain styles,
                                               LayoutRegions regions);

// A cell body padded by its inset (unless that is auto or zero on every
// side) and then aligned by its alignment, if any.
Content pad_and_align_cell(Content body, const Smart<SidesRel>& inset,
                           std::optional<Alignment> alignment);

}  // namespace quorel::layout
