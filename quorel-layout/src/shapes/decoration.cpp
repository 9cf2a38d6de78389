/*
 * Adds to a finished frame what surrounds its content: fill and border shapes behind it, the curve
 * that clips it, and its link area or hidden state. The shapes and the clip curve rest on the same
 * corner geometry from the rectangle code. Both work in the coordinates of the box grown by its
 * outset and are then shifted back to the frame's origin.
 */
#include "quorel/layout/shapes/decoration.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "quorel/layout/frames/frame_items.hpp"
#include "quorel/utils/rc.hpp"

namespace quorel::layout {

namespace {

Dimensions grown(Dimensions size, const Sides<AbsoluteLength>& by) {
    return {size.width + by.left + by.right, size.height + by.top + by.bottom};
}

}  // namespace

void frame_add_box_shapes(Frame& frame, std::optional<Paint> fill, const SideStrokes& strokes,
                          const SidesResolved& outset, const CornerRadii& radius, NodeSpan span) {
    // Relative outsets refer to the frame's own size. A frame of 100 by 50 with 5 on each side
    // gives a box of 110 by 60, placed at (-5, -5).
    Sides<AbsoluteLength> out = sides_rel_resolve(outset, frame.size());
    const Dimensions size = grown(frame.size(), out);
    const Point at{-out.left, -out.top};
    // Moves the shape out of its argument, so each shape may go through here only once.
    auto item = [&](Shape& shape) {
        return FrameItem(at, FrameEntry(ShapeItem{make_rc<Shape>(std::move(shape)), span}));
    };
    // The usual box, one rectangle, needs no list of shapes.
    if (std::optional<Shape> plain = plain_rect_shape(size, radius, fill, strokes)) {
        std::vector<FrameItem>& list = frame.items_mut();
        // Items at the front of the list are painted first, which puts the box behind the content.
        list.insert(list.begin(), item(*plain));
        return;
    }
    // The paint is still there to be moved: `plain_rect_shape` takes it only when it returns a
    // shape.
    std::vector<Shape> shapes = build_rect_shapes(size, radius, std::move(fill), strokes);
    // Happens, for instance, with rounded corners but neither fill nor stroke.
    if (shapes.empty()) return;
    // A frame of its own items only (a filled block's, usually) takes the
    // shapes straight into its list, without a list of them first.
    std::vector<FrameItem>& list = frame.items_mut();
    if (list.empty()) {
        list.reserve(shapes.size());
        for (Shape& shape : shapes) list.push_back(item(shape));
        return;
    }
    std::vector<FrameItem> items;
    items.reserve(shapes.size());
    for (Shape& shape : shapes) items.push_back(item(shape));
    frame_prepend_items(frame, std::move(items));
}

Curve build_clip_curve(Dimensions size, const CornerRadii& radius, const SideStrokes& strokes,
                       const SidesResolved& outset) {
    Sides<AbsoluteLength> out = sides_rel_resolve(outset, size);
    std::array<CornerGeometry, 4> corners =
        build_corner_geometries(grown(size, out), radius, strokes);
    Curve curve;
    for (int i = 0; i < 4; ++i) {
        const CornerGeometry& g = corners[i];
        CornerPoints p = corner_points(g);
        // The clip follows the inner edge of the strokes. Where the inner radius is zero,
        // `inner_centre` is itself the inner corner, so one point is enough.
        if (corner_inner_radius(g) > AbsoluteLength::zero()) {
            if (i == 0) {
                append_arc_with_move(curve, p.inner_start, p.inner_centre, p.inner_end);
            } else {
                append_arc_with_line(curve, p.inner_start, p.inner_centre, p.inner_end);
            }
        } else if (i == 0) {
            curve_move_to(curve, p.inner_centre);
        } else {
            curve_line_to(curve, p.inner_centre);
        }
    }
    curve_close(curve);
    // The corners were built with the grown box at the origin; this moves them to where the frame
    // expects them.
    curve_translate(curve, {-out.left, -out.top});
    return curve;
}

void apply_frame_modifiers(Frame& frame, const FrameModifierSet& modifiers,
                           const std::optional<Sides<AbsoluteLength>>& link_outset) {
    if (modifiers.dest) {
        Point at = Point::zero();
        Dimensions size = frame.size();
        // The outset enlarges the area that reacts to the link, not the frame.
        if (link_outset) {
            at = {-link_outset->left, -link_outset->top};
            size = grown(size, *link_outset);
        }
        frame_push_item(frame, at, FrameEntry(LinkItem{*modifiers.dest, size}));
    }
    // Runs last, so the frame being hidden already holds the link item.
    if (modifiers.hidden) frame_hide(frame);
}

}  // namespace quorel::layout
