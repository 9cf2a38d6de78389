/*
 * Resolves lengths inside equations, where an em is the text size times a factor for the current
 * math size: a style-given percentage at the two script levels, and 1 otherwise.
 */
#include "quorel/text/math_length.hpp"

#include <cmath>

#include "quorel/math/style.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {

double math_size_factor(const StyleChain& styles) {
    switch (style_get_equation_math_size(styles)) {
        case MathSize::Script:
            return style_get_equation_script_percents(styles).script / 100.0;
        case MathSize::ScriptScript:
            return style_get_equation_script_percents(styles).script_script / 100.0;
        case MathSize::Text:
        case MathSize::Display:
            break;
    }
    return 1.0;
}

AbsoluteLength math_font_size_in(const StyleChain& styles) {
    return AbsoluteLength::raw(text_size_in(styles).to_raw() * math_size_factor(styles));
}

AbsoluteLength resolve_em_in_math(const Length& length, const StyleChain& styles) {
    double em = 0.0;
    // Purely absolute lengths skip the style lookups.
    if (!length.em.is_zero()) {
        em = length.em.get() * math_font_size_in(styles).to_raw();
        // An overflowing em part counts as zero, so the absolute part survives.
        if (!std::isfinite(em)) em = 0.0;
    }
    // At a text size of 10pt and a script factor of 70%, 2pt + 1.5em gives 2 + 1.5 * 7 = 12.5pt.
    double sum = length.abs.to_raw() + em;
    return AbsoluteLength::raw(std::isnan(sum) ? 0.0 : sum);
}

}  // namespace quorel
