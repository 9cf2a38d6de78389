#pragma once
// Lengths inside equations: em parts count against the font size scaled for
// the math size in force (scripts are set smaller).
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/abs.hpp"
#include "quorel/layout/length.hpp"

namespace quorel {

// The factor the math size in force scales the text size by: the script or
// script-script percentage over 100 at those sizes, else 1.
double math_size_factor(const StyleChain& styles);

// The text size in force times the math size factor.
AbsoluteLength math_font_size_in(const StyleChain& styles);

// The absolute part plus the em part at the math font size. An em part of
// zero contributes nothing (whatever the size), an em product that is not
// finite counts as zero, and a sum that is not a number is zero.
AbsoluteLength resolve_em_in_math(const Length& length, const StyleChain& styles);

}  // namespace quorel
