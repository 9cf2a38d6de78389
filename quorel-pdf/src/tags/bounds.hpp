#pragma once
// The boxes of tables, figures, captions, images and formulas: grown by the
// content marked inside them, on one page only.
#include <cstdint>

#include "quorel/layout/point.hpp"
#include "quorel/layout/transform.hpp"
#include "tags/tree/state.hpp"

namespace quorel {
struct Shape;
struct TextRun;
}  // namespace quorel

namespace quorel::pdf::tags {

// Grows the box by the corners of the rectangle (min, max) in the item's
// coordinates under `transform`. A box met on a second page is dropped for
// good. A rectangle with a non-finite corner widens nothing.
void extend_bbox(StructureBBox& box, uint32_t page, const Transform& transform, Point min,
                 Point max);

// The rectangles of the items in their own coordinates.
std::pair<Point, Point> text_rect(const TextRun& run);
std::pair<Point, Point> shape_rect(const Shape& shape);

}  // namespace quorel::pdf::tags
