#pragma once
// The direction of text in force, and alignments resolved against it.
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/dir.hpp"
#include "quorel/text/text_values.hpp"

namespace quorel {

// `dir` itself, or on auto the direction of the language in force.
Direction text_dir_or_lang_dir(TextDir dir, const StyleChain& chain);

// Each axis fixed against the text direction in force (`dir`, else the
// language's): under right-to-left text start is the right edge. A missing
// horizontal part counts as start, a missing vertical one as top.
Axes<FixedAlignment> resolve_alignment_direction(Alignment align, const StyleChain& chain);

}  // namespace quorel
