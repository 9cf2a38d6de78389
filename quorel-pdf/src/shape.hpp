#pragma once
// Shapes into writer paths: a line, a rectangle or a curve, filled and
// stroked in one drawing operation.
#include <optional>

#include "pdfw/geometry.hpp"
#include "pdfw/surface.hpp"
#include "quorel/diag/diagnostic.hpp"
#include "quorel/pdf/export_context.hpp"
#include "quorel/visualize/curve.hpp"
#include "quorel/visualize/shape.hpp"

namespace quorel::pdf {

// Every coordinate ÷ 127, in order.
void convert_curve(const Curve& curve, pdfw::PathBuilder& builder);
// Nothing when the builder yields no path.
std::optional<pdfw::Path> convert_geometry(const ShapeGeometry& geometry);

DiagResult<void> handle_shape(PageContext& page, const Shape& shape, pdfw::Surface& surface,
                              ExportContext& context, NodeSpan span);

}  // namespace quorel::pdf
