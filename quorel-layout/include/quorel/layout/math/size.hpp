#pragma once
// The text size and em lengths under the math size in force: inside an
// equation, scripts and scripts of scripts are set smaller by the script
// percentages. Outside math the factor is 1, so any layout code may resolve
// its lengths this way.
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/abs.hpp"
#include "quorel/layout/em.hpp"

namespace quorel::layout {

// 1 at text and display size (and outside math); the script or
// script-script percentage over 100 at the script sizes.
double math_size_scale(const StyleChain& styles);

// The text size in force times the math size scale.
AbsoluteLength math_size_factor(const StyleChain& styles);

// The scale times (absolute + em × the scaled text size): an em part counts
// the scale twice, which makes it the font size of math glyphs and frames
// when given the text size.
AbsoluteLength scale_for_math_size(AbsoluteLength abs, EmLength em, const StyleChain& styles);

// absolute + em × the scaled text size; a zero em part never reads the text
// size. Non-finite em terms and NaN sums count as 0.
AbsoluteLength resolve_em_in_math(AbsoluteLength abs, EmLength em, const StyleChain& styles);

}  // namespace quorel::layout
