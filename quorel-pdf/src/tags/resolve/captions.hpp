#pragma once
// Figures at resolution: how each figure is tagged, and where its captions
// go (first in a table that makes up the whole figure, else first in the
// figure's wrapper).
#include "tags/tree/state.hpp"

namespace quorel::pdf::tags {

void place_figure_captions(TreeState& state, FigureIdx figure);

}  // namespace quorel::pdf::tags
