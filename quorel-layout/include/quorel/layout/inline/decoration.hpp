#pragma once
// Drawing a text run's decorations: lines under, through and over the
// glyphs (optionally broken where glyphs cross them) and highlights behind
// them. Paragraph layout calls it for every decoration of every run, in the
// order of the run's decoration list, after placing the run's glyphs.
#include "quorel/layout/abs.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/point.hpp"
#include "quorel/text/decoration.hpp"
#include "quorel/text/text_run.hpp"

namespace quorel::layout {

// Of the gap kept to every glyph crossing, and the shortest piece of an
// evading line that is still drawn, in em of the run's size.
inline constexpr double kDecorationGap = 0.08;
inline constexpr double kDecorationMinPiece = 0.162;

// `position` is where the run starts, its y on the baseline; `shift` is the
// run's baseline shift. Lines drawn in front are appended, background lines
// and highlights go in front of every item already in the frame. Never
// fails: glyphs without outlines cross nothing, an empty run has no height.
void draw_text_decoration(Frame& frame, const Decoration& decoration, const TextRun& run,
                          AbsoluteLength width, AbsoluteLength shift, Point position);

}  // namespace quorel::layout
