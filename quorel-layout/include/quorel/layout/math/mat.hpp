#pragma once
// The lines of a matrix as layout draws them: the offsets as written, the
// stroke with its lengths made absolute at the math size in force.
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/math/matrix.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel::layout {

struct ResolvedAugment {
    AugmentOffsets hline;
    AugmentOffsets vline;
    // auto: the lines take the default look.
    Smart<AbsStroke> stroke;
};

// The offsets move over unchecked; a given stroke's em parts count the
// text size scaled for the math size, its unset parts stay unset.
ResolvedAugment resolve_augment(Augment augment, const StyleChain& styles);

// What every part a line's stroke leaves unset comes from: the text fill
// as a decoration paint, 0.05em, square caps, miter joins with limit 4, no
// dash.
FixedStroke default_augment_stroke(const StyleChain& styles);

}  // namespace quorel::layout
