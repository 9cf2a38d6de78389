#pragma once
// The element fields flow layout reads: each from the element when it sets
// it, else from the style chain (folded where the field folds), else the
// default. Lengths come back with their em part resolved at the text size in
// force. One file instantiates the field templates for all of them.
#include <optional>

#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/layout/shapes/rect.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/layout/spacing.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/model/par.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/text/text_values.hpp"

namespace quorel::layout::fields {

// The text size in force (11pt outermost); em parts resolve against it.
AbsoluteLength text_size(const StyleChain& styles);
AbsoluteLength resolve_length(const Length& length, const StyleChain& styles);
ResolvedRelative resolve_relative(const Relative& rel, const StyleChain& styles);
SidesResolved resolve_sides(const SidesRel& sides, const StyleChain& styles);
CornerRadii resolve_corners(const CornersRel& radius, const StyleChain& styles);
// Each given side completed from the default stroke; unset and none sides are absent.
SideStrokes resolve_side_strokes(const SidesStroke& sides, const StyleChain& styles);

// The text direction: `text.dir`, else the language's (ltr, or rtl for the
// right-to-left languages).
Direction text_direction(const StyleChain& styles);
Costs text_costs(const StyleChain& styles);

// `align.alignment`, folded, resolved against the text direction.
Axes<FixedAlignment> flow_alignment(const StyleChain& styles);
FixedAlignment resolve_h(HAlignment align, Direction dir);
FixedAlignment resolve_v(VAlignment align);

// Paragraph settings the flow spaces lines and paragraphs with.
AbsoluteLength par_spacing(const StyleChain& styles);
AbsoluteLength par_leading(const StyleChain& styles);
// The settings paragraph layout reads: the element's own value first, when
// there is an element and it gives one.
bool par_justify(const ParElem* par, const StyleChain& styles);
Smart<LineBreakStrategy> par_linebreaks(const ParElem* par, const StyleChain& styles);
FirstLineIndent par_first_line_indent(const ParElem* par, const StyleChain& styles);
Length par_hanging_indent(const ParElem* par, const StyleChain& styles);

Spacing v_amount(const VElem& v);
bool v_weak(const VElem& v, const StyleChain& styles);
bool colbreak_weak(const ColbreakElem& c, const StyleChain& styles);

Smart<Relative> block_width(const BlockElem& b, const StyleChain& styles);
SizeSpec block_height(const BlockElem& b, const StyleChain& styles);
bool block_breakable(const BlockElem& b, const StyleChain& styles);
bool block_sticky(const BlockElem& b, const StyleChain& styles);
bool block_clip(const BlockElem& b, const StyleChain& styles);
Smart<Spacing> block_above(const BlockElem& b, const StyleChain& styles);
Smart<Spacing> block_below(const BlockElem& b, const StyleChain& styles);
// What collection reads of a block: each field the block's own, else its
// chain's. The chain's part is read once for the blocks whose chains read
// the same (block_fields_over); none of these fields folds.
struct BlockFields {
    SizeSpec height;
    bool breakable = false;
    bool sticky = false;
    Smart<Spacing> above;
    Smart<Spacing> below;
};
// The chain's values, as for a block that sets none of them.
BlockFields block_chain_fields(const StyleChain& styles);
// The block's own values over its chain's.
BlockFields block_fields_over(const BlockElem& b, const BlockFields& chain);
SidesResolved block_inset(const BlockElem& b, const StyleChain& styles);
SidesResolved block_outset(const BlockElem& b, const StyleChain& styles);
CornerRadii block_radius(const BlockElem& b, const StyleChain& styles);
std::optional<Paint> block_fill(const BlockElem& b, const StyleChain& styles);
// Each given side resolved and completed from the default stroke; unset and
// none sides are absent.
SideStrokes block_stroke(const BlockElem& b, const StyleChain& styles);

// The `box` fields. Stroke, radius, inset and outset come back folded (the
// own value over the chain's, side by side or corner by corner) and not yet
// resolved; the `fill` does not fold: the own value, else the innermost set.
SizeSpec box_width(const BoxElem& b, const StyleChain& styles);
Smart<Relative> box_height(const BoxElem& b, const StyleChain& styles);
ResolvedRelative box_baseline(const BoxElem& b, const StyleChain& styles);
bool box_clip(const BoxElem& b, const StyleChain& styles);
std::optional<Paint> box_fill(const BoxElem& b, const StyleChain& styles);
SidesStroke box_stroke_folded(const BoxElem& b, const StyleChain& styles);
CornersRel box_radius_folded(const BoxElem& b, const StyleChain& styles);
SidesRel box_inset_folded(const BoxElem& b, const StyleChain& styles);
SidesRel box_outset_folded(const BoxElem& b, const StyleChain& styles);
// The same resolved: em parts at the text size, strokes completed from the
// default stroke (unset and none sides are absent).
SidesResolved box_inset(const BoxElem& b, const StyleChain& styles);
SidesResolved box_outset(const BoxElem& b, const StyleChain& styles);
CornerRadii box_radius(const BoxElem& b, const StyleChain& styles);
SideStrokes box_stroke(const BoxElem& b, const StyleChain& styles);

PlacementAlignment place_alignment(const PlaceElem& p, const StyleChain& styles);
PlacementScope place_scope(const PlaceElem& p, const StyleChain& styles);
bool place_float(const PlaceElem& p, const StyleChain& styles);
AbsoluteLength place_clearance(const PlaceElem& p, const StyleChain& styles);
ResolvedRelative place_dx(const PlaceElem& p, const StyleChain& styles);
ResolvedRelative place_dy(const PlaceElem& p, const StyleChain& styles);

uint64_t columns_count(const ColumnsElem& c, const StyleChain& styles);
ResolvedRelative columns_gutter(const ColumnsElem& c, const StyleChain& styles);
// `columns.gutter` from the styles alone (the page's column gutter).
ResolvedRelative columns_gutter_in(const StyleChain& styles);

// The footnote listing's settings of `footnote.entry`.
Content footnote_separator(const StyleChain& styles);
AbsoluteLength footnote_clearance(const StyleChain& styles);
AbsoluteLength footnote_gap(const StyleChain& styles);

// The styles with `align.alignment` set (placed bodies are aligned so).
Styles align_styles(Alignment alignment);

}  // namespace quorel::layout::fields
