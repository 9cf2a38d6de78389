#pragma once
// Finishing a laid-out frame: the fill and border of a box, block or shape
// below its content, the outline its content is clipped to, and the link
// area and hiding that the styles in force ask for.
//
// Callers that clip do so first (`frame_clip` with `build_clip_curve`) and
// decorate after, so the decoration lies below the clipped group and is not
// clipped itself.
#include <optional>

#include "quorel/layout/frame.hpp"
#include "quorel/layout/shapes/rect.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/model/link_target.hpp"
#include "quorel/syntax/span.hpp"

namespace quorel::layout {

// Draws the fill and strokes of the frame grown by the outset (resolved
// against the frame's size), in front of its items at (-left, -top). The
// frame's size does not change.
void frame_add_box_shapes(Frame& frame, std::optional<Paint> fill, const SideStrokes& strokes,
                          const SidesResolved& outset, const CornerRadii& radius, NodeSpan span);

// The outline along the inner edge of the strokes of the rectangle `size`
// grown by the outset, with the inner corner radii; in the coordinates of
// the ungrown rectangle.
Curve build_clip_curve(Dimensions size, const CornerRadii& radius, const SideStrokes& strokes,
                       const SidesResolved& outset);

// What the styles say about a finished frame: where it links to, and
// whether it is hidden.
struct FrameModifierSet {
    std::optional<LinkTarget> dest;
    bool hidden = false;
};

// A link item over the frame (grown by the outset when one is given) above
// every other item; then, when hidden, everything but tags is removed, the
// link included.
void apply_frame_modifiers(Frame& frame, const FrameModifierSet& modifiers,
                           const std::optional<Sides<AbsoluteLength>>& link_outset);

}  // namespace quorel::layout
