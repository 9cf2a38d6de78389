#pragma once
// Stretching a glyph fragment along an axis: first the font's pre-drawn
// variants, then an assembly of its parts, overlapped as far as the font
// allows.
#include <cstdint>
#include <optional>

#include "quorel/diag/sink.hpp"
#include "quorel/layout/math/fragment.hpp"

namespace quorel::layout {

// Makes the glyph at least `target` long along the axis (variants aim at
// target − shortfall, assemblies at the target). Always starts again from
// the base glyph, so an earlier stretch and axis centring are undone. A
// font without a construction for the glyph leaves the base glyph; joins
// the font lets overlap less than its minimum are warned about through the
// sink (when there is one), and still built.
void glyph_assembly(MathGlyphFragment& glyph, DiagnosticSink* sink, AbsoluteLength target,
                    AbsoluteLength shortfall, Axis axis);

// The glyph's vertical advance from `vmtx` in em; none for a face without
// vertical metrics.
std::optional<double> font_vertical_advance(const Font& font, uint16_t glyph);

}  // namespace quorel::layout
