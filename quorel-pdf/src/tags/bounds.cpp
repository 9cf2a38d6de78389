/*
 * Turns page content into bounding boxes for structure elements. text_rect and shape_rect yield
 * min and max corners in the form extend_bbox takes, which maps them through a transform and folds
 * them into the box. The box carries the state between calls: its first page, its extents so far
 * and whether it was dropped.
 */
#include "tags/bounds.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "quorel/layout/geometry_ops.hpp"
#include "quorel/text/run_bounds.hpp"
#include "quorel/visualize/curve.hpp"
#include "quorel/visualize/shape.hpp"

namespace quorel::pdf::tags {

void extend_bbox(StructureBBox& box, uint32_t page, const Transform& transform, Point min,
                 Point max) {
    if (box.dropped) return;
    if (!box.page) {
        box.page = page;
    } else if (*box.page != page) {
        // Resetting first discards the page and extents gathered so far; the flag then makes later
        // calls return at the top.
        box = StructureBBox{};
        box.dropped = true;
        return;
    }
    const std::array<double, 4> sides = {min.x.to_raw(), min.y.to_raw(), max.x.to_raw(),
                                         max.y.to_raw()};
    // The page is already recorded here, so a rectangle skipped for a non-finite side still ties
    // the box to its page.
    for (double side : sides)
        if (!std::isfinite(side)) return;
    // Two opposite corners are not enough under rotation: a 2 by 1 rectangle turned 45° spans x
    // from -0.71 to 1.41, but its min and max corners alone give 0 to 0.71.
    const std::array<Point, 4> corners = {min, Point{max.x, min.y}, max, Point{min.x, max.y}};
    for (const Point& corner : corners) {
        const Point p = transform_vector(corner, transform);
        box.min_x = std::min(box.min_x, p.x.to_raw());
        box.min_y = std::min(box.min_y, p.y.to_raw());
        box.max_x = std::max(box.max_x, p.x.to_raw());
        box.max_y = std::max(box.max_y, p.y.to_raw());
    }
}

std::pair<Point, Point> text_rect(const TextRun& run) {
    const RunBounds bounds = text_run_bounds_memoized(run);
    return {bounds.min, bounds.max};
}

std::pair<Point, Point> shape_rect(const Shape& shape) {
    if (const auto* end = std::get_if<Point>(&shape.geometry)) {
        // A line runs from the origin to `end`, which may lie on either side of it: an end of (-3,
        // 2) gives (-3, 0) to (0, 2).
        const AbsoluteLength zero = AbsoluteLength::zero();
        return {Point{std::min(zero, end->x), std::min(zero, end->y)},
                Point{std::max(zero, end->x), std::max(zero, end->y)}};
    }
    if (const auto* size = std::get_if<Dimensions>(&shape.geometry))
        return {Point::zero(), Point{size->width, size->height}};
    const CurveBox box = curve_bbox(std::get<Curve>(shape.geometry));
    return {box.min, box.max};
}

}  // namespace quorel::pdf::tags
