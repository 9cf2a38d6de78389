#pragma once
// Inline frames (boxes and the pieces of `inline` elements) in a line.
#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/query/locator.hpp"

namespace quorel::layout {

// One `box` into one hard frame, sized by its width and height against the
// region (a fractional width takes the region's width), padded by its inset,
// filled, stroked and clipped as it asks, with its baseline shifted. Only the
// body's layout can fail.
DiagResult<Frame> layout_box(const Content& box, PassContext& engine, Locator locator,
                             StyleChain styles, Dimensions region);

// Moves the frame by the text baseline of the styles (down for a positive
// baseline) and, inside a synthesised sub- or superscript, by its script
// shift as the first loadable face of the `font` families advises.
void shift_inline_frame(PassContext& engine, Frame& frame, const StyleChain& styles);

}  // namespace quorel::layout
