#pragma once
// The layout routines of the drawn shapes: each turns one element into one
// frame holding at most one shape, sized by the drawing's extent from
// (0, 0), or fails with one error at the element's span when that extent is
// not finite. None lays out child content.
#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/query/locator.hpp"

namespace quorel::layout {

// A soft frame with the line at its resolved start; "cannot create line
// with infinite length".
DiagResult<Frame> layout_line(const Content& line, PassContext& engine, Locator locator,
                              StyleChain styles, LayoutRegion region);
// A hard frame with the closed outline at (0, 0); "cannot create polygon
// with infinite size".
DiagResult<Frame> layout_polygon(const Content& polygon, PassContext& engine, Locator locator,
                                 StyleChain styles, LayoutRegion region);
// A soft frame with the pen's curve; "cannot create curve with infinite
// size".
DiagResult<Frame> layout_curve(const Content& curve, PassContext& engine, Locator locator,
                               StyleChain styles, LayoutRegion region);
// A soft frame with one cubic between each pair of vertices; "cannot create
// path with infinite length".
DiagResult<Frame> layout_path(const Content& path, PassContext& engine, Locator locator,
                              StyleChain styles, LayoutRegion region);

}  // namespace quorel::layout
