#pragma once
// Fills and strokes for the writer: solid colours, gradients laid over the
// item or its container, tilings recorded as patterns, and strokes.
#include <cstdint>
#include <vector>

#include "pdfw/paint.hpp"
#include "pdfw/surface.hpp"
#include "quorel/diag/diagnostic.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/pdf/export_context.hpp"
#include "quorel/visualize/paint.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel::pdf {

struct ConvertedPaint {
    pdfw::Paint paint;
    uint8_t alpha = 255;
};

// `size` is the drawn item's size in raw units: (0, 0) for text runs, the
// geometry's bounding size for shapes. Fails only for a tiling whose body
// does not convert.
DiagResult<ConvertedPaint> convert_paint(ExportContext& context, const Paint& paint, bool on_text,
                                         pdfw::Surface& surface, const DrawState& state,
                                         Dimensions size);
DiagResult<pdfw::Stroke> convert_stroke(ExportContext& context, const FixedStroke& stroke,
                                        bool on_text, pdfw::Surface& surface,
                                        const DrawState& state, Dimensions size);

// The writer colour of a solid colour and its alpha byte.
ConvertedPaint convert_solid_color(const Color& color);

// Appends one writer stop: in CMYK (opaque), or in sRGB with the colour's
// alpha as opacity.
void push_gradient_stop(bool cmyk, std::vector<pdfw::GradientStop>& stops, const Color& color,
                        double offset);

}  // namespace quorel::pdf
