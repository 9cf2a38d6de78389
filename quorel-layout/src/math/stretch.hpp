#pragma once
// Growing one glyph fragment to a size along the axis its font can stretch
// it in; delimiters, arrows under attachments and `stretch` use it.
#include <optional>

#include "context.hpp"
#include "quorel/layout/rel.hpp"

namespace quorel::layout {

// Stretches a glyph fragment to amount.ratio × reference + amount.abs,
// where the reference defaults to the glyph's own width (horizontal) or
// height (vertical), and may fall short of that by `shortfall`. Without an
// axis the font's constructions decide; a glyph the font can stretch both
// ways warns and stays. Any other fragment stays unchanged. After a
// vertical stretch the glyph is centred on the math axis.
void stretch_glyph(MathContext& ctx, MathFragment& fragment, std::optional<Axis> axis,
                   std::optional<AbsoluteLength> reference, ResolvedRelative amount,
                   AbsoluteLength shortfall);

}  // namespace quorel::layout
