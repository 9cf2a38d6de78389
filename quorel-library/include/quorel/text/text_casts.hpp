#pragma once
// Casts of the text library that accept auto beside another kind, the case
// conversion argument, and the fold of two auto-or strokes.
//
// An auto-or cast takes auto first; a value the inner cast accepts goes to
// it; anything else fails with the inner inputs followed by auto.
#include <variant>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/text/text_values.hpp"
#include "quorel/visualize/paint.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

// none, auto.
AcceptedInput cjk_latin_spacing_input();
HintedMessageResult<CjkLatinSpacing> cast_cjk_latin_spacing(Value value);

// "lining", "old-style", auto (compared exactly).
AcceptedInput smart_number_type_input();
HintedMessageResult<Smart<NumberType>> cast_smart_number_type(Value value);
// "proportional", "tabular", auto (compared exactly).
AcceptedInput smart_number_width_input();
HintedMessageResult<Smart<NumberWidth>> cast_smart_number_width(Value value);

// "ascender", "cap-height", "x-height", "baseline", "bounds" (exact).
AcceptedInput top_edge_metric_input();
HintedMessageResult<TopEdgeMetric> cast_top_edge_metric(Value value);
// The top metrics, then length.
HintedMessageResult<TopEdge> cast_top_edge(Value value);
// "baseline", "descender", "bounds" (exact).
AcceptedInput bottom_edge_metric_input();
HintedMessageResult<BottomEdgeMetric> cast_bottom_edge_metric(Value value);
// The bottom metrics, then length.
HintedMessageResult<BottomEdge> cast_bottom_edge(Value value);
// none, integer, array: sets 1 to 20.
HintedMessageResult<StylisticSets> cast_stylistic_sets(Value value);
// direction (ltr or rtl), auto.
HintedMessageResult<TextDir> cast_text_dir(Value value);
// A dictionary of ratios under "hyphenation", "runt", "widow", "orphan".
HintedMessageResult<Costs> cast_costs(Value value);
// An array of tags (each on), or a dictionary of tags to 32-bit settings.
HintedMessageResult<FontFeatures> cast_font_features(Value value);

// length, auto.
HintedMessageResult<Smart<Length>> cast_smart_length(Value value);
// length, color, gradient, tiling, dictionary, stroke, auto.
HintedMessageResult<Smart<Stroke>> cast_smart_stroke(Value value);
// (`cast_paint` and `cast_smart_paint` live with paints and strokes.)

// The argument of `upper` and `lower`: a string (a symbol gives its text),
// or content (none gives the empty content).
using Caseable = std::variant<SharedString, Content>;
// string, content.
AcceptedInput caseable_input();
HintedMessageResult<Caseable> cast_caseable(Value value);

// Two strokes fold part by part; otherwise the inner value stands, so an
// inner auto hides an outer stroke.
Smart<Stroke> fold_smart_stroke(Smart<Stroke> inner, Smart<Stroke> outer);

}  // namespace quorel
