/*
 * Converts lengths to the current math size, whose em is the text size times the scale of the math
 * style.
 */
#include "quorel/layout/math/size.hpp"

#include <cmath>

#include "quorel/layout/math/finite.hpp"
#include "quorel/math/style.hpp"
#include "quorel/text/math_length.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel::layout {

double math_size_scale(const StyleChain& styles) {
    return quorel::math_size_factor(styles);
}

AbsoluteLength math_size_factor(const StyleChain& styles) {
    return AbsoluteLength::raw(math_size_scale(styles) * text_size_in(styles).to_raw());
}

AbsoluteLength scale_for_math_size(AbsoluteLength abs, EmLength em, const StyleChain& styles) {
    double scale = math_size_scale(styles);
    double em_term = 0.0;
    // Zero em skips the product, since zero times an infinite size would be NaN.
    if (!em.is_zero()) em_term = finite_or_zero(em.get() * scale * text_size_in(styles).to_raw());
    return AbsoluteLength::raw(scale * (abs.to_raw() + em_term));
}

// The absolute part stays unscaled, unlike in scale_for_math_size. With text size 10 and scale
// 0.7, 1 plus 0.25 em gives 1 + 0.25 * 7 = 2.75.
AbsoluteLength resolve_em_in_math(AbsoluteLength abs, EmLength em, const StyleChain& styles) {
    double em_term = 0.0;
    if (!em.is_zero())
        em_term = finite_or_zero(em.get() * layout::math_size_factor(styles).to_raw());
    return AbsoluteLength::raw(abs.to_raw() + em_term);
}

}  // namespace quorel::layout
