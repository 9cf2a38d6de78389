#pragma once
// The paged layout routines of the elements that place one body (moved,
// rotated, scaled, skewed or padded), of stacks and of images. Each lays its
// element out when the flow places the element's block.
#include <utility>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/layout/transform.hpp"
#include "quorel/query/locator.hpp"

namespace quorel {
class NativeRuleMap;  // foundations/native_rules.hpp
}  // namespace quorel

namespace quorel::layout {

DiagResult<Frame> layout_move(const Content& move, PassContext& engine, Locator locator,
                              StyleChain styles, LayoutRegion region);
DiagResult<Frame> layout_rotate(const Content& rotate, PassContext& engine, Locator locator,
                                StyleChain styles, LayoutRegion region);
DiagResult<Frame> layout_scale(const Content& scale, PassContext& engine, Locator locator,
                               StyleChain styles, LayoutRegion region);
DiagResult<Frame> layout_skew(const Content& skew, PassContext& engine, Locator locator,
                              StyleChain styles, LayoutRegion region);

// The body drawn under `transform` about the origin point. Without reflow
// the frame keeps the body's size; with it the body is laid out for the
// reflow bounds and the frame is the transformed content's bounding box.
DiagResult<Frame> layout_transformed(PassContext& engine, Locator locator, LayoutRegion region,
                                     Dimensions reflow_bounds, StyleChain styles,
                                     const Content& body, const Transform& transform,
                                     FixedAlignment origin_x, FixedAlignment origin_y, bool reflow);

// The box around the rectangle (0, 0)–(width, height) under the transform:
// the offset that moves its top-left corner to (0, 0), and its size.
std::pair<Point, Dimensions> transformed_bounds(AbsoluteLength width, AbsoluteLength height,
                                                const Transform& transform);

DiagResult<Fragment> layout_pad(const Content& pad, PassContext& engine, Locator locator,
                                StyleChain styles, LayoutRegions regions);
DiagResult<Fragment> layout_stack(const Content& stack, PassContext& engine, Locator locator,
                                  StyleChain styles, LayoutRegions regions);
DiagResult<Frame> layout_image(const Content& image, PassContext& engine, Locator locator,
                               StyleChain styles, LayoutRegion region);

// The paged rules that wrap these routines in layouter blocks.
void register_block_rules(NativeRuleMap& map);

}  // namespace quorel::layout
