#pragma once
// What several math layouts share: the style lists their parts are laid
// out under, the families math glyphs are searched in, and the equation's
// number alignment.
#include <span>

#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/text/font/font_family.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel::layout {

// Style lists to chain in front of the styles of the construction: one
// math size smaller for fractions (the denominator cramped), script size
// for scripts (subscripts cramped), and the dotless and flattened glyph
// forms through their OpenType features.
Styles numerator_styles(const StyleChain& styles);
Styles denominator_styles(const StyleChain& styles);
Styles superscript_styles(const StyleChain& styles);
Styles subscript_styles(const StyleChain& styles);
Styles dotless_styles();
Styles flattened_accent_styles();

// The families searched after the text's own when fallback is on.
std::span<const FontFamily> math_fallback_families();

// The text's font list, then the math fallback families unless the text
// turns fallback off.
SharedVector<FontFamily> math_font_families(const StyleChain& styles);

// The equation's own number alignment, else the styles', else end +
// horizon.
EquationNumberAlignment equation_number_align_in(const EquationElem& equation,
                                                 const StyleChain& styles);

}  // namespace quorel::layout
