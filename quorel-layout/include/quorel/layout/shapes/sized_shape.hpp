#pragma once
// The layout of the shapes that may hold a body: rectangles, squares,
// ellipses and circles. The frame is sized by the body and its inset, by
// the expanded axes of the region, or by a default size clamped to the
// region; squares and circles stay equal-sided. Fill and stroke lie below
// the body.
#include <optional>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/layout/shapes/rect.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/query/locator.hpp"

namespace quorel::layout {

enum class SizedShapeForm : uint8_t { Square, Rect, Circle, Ellipse };

// The four sides' strokes: automatic (the default stroke without a fill,
// none with one), or each side resolved and completed from the default.
struct SizedShapeStroke {
    bool automatic = true;
    SideStrokes sides;
};

struct SizedShapeInput {
    SizedShapeForm form = SizedShapeForm::Rect;
    std::optional<Content> body;
    std::optional<Paint> fill;
    SizedShapeStroke stroke;
    SidesResolved inset;
    SidesResolved outset;
    CornerRadii radius;
    NodeSpan span;
};

DiagResult<Frame> layout_sized_shape(PassContext& engine, Locator locator, StyleChain styles,
                                     LayoutRegion region, const SizedShapeInput& shape);

DiagResult<Frame> layout_rect(const Content& rect, PassContext& engine, Locator locator,
                              StyleChain styles, LayoutRegion region);
DiagResult<Frame> layout_square(const Content& square, PassContext& engine, Locator locator,
                                StyleChain styles, LayoutRegion region);
DiagResult<Frame> layout_ellipse(const Content& ellipse, PassContext& engine, Locator locator,
                                 StyleChain styles, LayoutRegion region);
DiagResult<Frame> layout_circle(const Content& circle, PassContext& engine, Locator locator,
                                StyleChain styles, LayoutRegion region);

}  // namespace quorel::layout
