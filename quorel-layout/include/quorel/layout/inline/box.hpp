#pragma once
// Inline frames (boxes and the pieces of `inline` elements) in a line.
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/frame.hpp"

namespace quorel::layout {

// Moves the frame by the text baseline of the styles (down for a positive
// baseline) and, inside a synthesised sub- or superscript, by its script
// shift as the first loadable face of the `font` families advises.
void shift_inline_frame(PassContext& engine, Frame& frame, const StyleChain& styles);

}  // namespace quorel::layout
