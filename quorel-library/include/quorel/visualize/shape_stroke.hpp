#pragma once
// How the strokes of shapes combine through the style chain and which stroke
// a shape is finally drawn with.
#include <optional>

#include "quorel/visualize/shape_args.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

struct StyleChain;

// Inner over outer: an auto on either level gives the inner value, then a
// none on either level gives the inner value; two strokes fold part by part.
StrokeOption fold_shape_stroke(StrokeOption inner, StrokeOption outer);

// The stroke a closed shape is drawn with: auto gives the default stroke
// without a fill and none with one; a stroke is resolved at the text size
// and completed from the default stroke.
std::optional<FixedStroke> select_shape_stroke(const StrokeOption& setting, bool has_fill,
                                               const StyleChain& styles);
// A line is always drawn: its folded stroke resolved and completed.
FixedStroke line_fixed_stroke(const Stroke& stroke, const StyleChain& styles);

}  // namespace quorel
