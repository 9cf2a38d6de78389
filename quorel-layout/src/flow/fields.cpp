/*
 * Turns the style-driven properties of layout elements into the values that flow layout measures
 * and places with. Readers that take an element go mostly through resolved_field, which combines
 * the element with the style chain; readers that take only a chain use style_get or a lookup by
 * field name. Many results then pass through a small set of resolvers that turn em parts into
 * absolute lengths, while some readers hand back the field unresolved, so the return type tells
 * how much work is left. The chain passed in serves both steps: it supplies the field and also the
 * text size that em parts scale by.
 */
#include "fields.hpp"

#include <string_view>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/style_fold.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/align_element.hpp"
#include "quorel/layout/hide_element.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/text/text_direction.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel::layout::fields {

namespace {

namespace block_id {
// The ids are constant expressions because resolved_field and style_get take them as template
// arguments. Each is looked up in one element's own field table, so an id from this group belongs
// with BlockElem only.
inline constexpr FieldId width = element_field_id<BlockElem>("width");
inline constexpr FieldId height = element_field_id<BlockElem>("height");
inline constexpr FieldId breakable = element_field_id<BlockElem>("breakable");
inline constexpr FieldId fill = element_field_id<BlockElem>("fill");
inline constexpr FieldId stroke = element_field_id<BlockElem>("stroke");
inline constexpr FieldId radius = element_field_id<BlockElem>("radius");
inline constexpr FieldId inset = element_field_id<BlockElem>("inset");
inline constexpr FieldId outset = element_field_id<BlockElem>("outset");
inline constexpr FieldId above = element_field_id<BlockElem>("above");
inline constexpr FieldId below = element_field_id<BlockElem>("below");
inline constexpr FieldId clip = element_field_id<BlockElem>("clip");
inline constexpr FieldId sticky = element_field_id<BlockElem>("sticky");
}  // namespace block_id
namespace box_id {
// Many names repeat those of the block group, but these ids are looked up for BoxElem and must be
// paired with it.
inline constexpr FieldId width = element_field_id<BoxElem>("width");
inline constexpr FieldId height = element_field_id<BoxElem>("height");
inline constexpr FieldId baseline = element_field_id<BoxElem>("baseline");
inline constexpr FieldId fill = element_field_id<BoxElem>("fill");
inline constexpr FieldId stroke = element_field_id<BoxElem>("stroke");
inline constexpr FieldId radius = element_field_id<BoxElem>("radius");
inline constexpr FieldId inset = element_field_id<BoxElem>("inset");
inline constexpr FieldId outset = element_field_id<BoxElem>("outset");
inline constexpr FieldId clip = element_field_id<BoxElem>("clip");
}  // namespace box_id
namespace place_id {
inline constexpr FieldId alignment = element_field_id<PlaceElem>("alignment");
inline constexpr FieldId scope = element_field_id<PlaceElem>("scope");
// The trailing underscore is there because float is a C++ keyword; the field name in the string
// has none.
inline constexpr FieldId float_ = element_field_id<PlaceElem>("float");
inline constexpr FieldId clearance = element_field_id<PlaceElem>("clearance");
inline constexpr FieldId dx = element_field_id<PlaceElem>("dx");
inline constexpr FieldId dy = element_field_id<PlaceElem>("dy");
}  // namespace place_id
// Both VElem and ColbreakElem have a field called weak, so the element is part of the constant's
// name.
inline constexpr FieldId v_weak_id = element_field_id<VElem>("weak");
inline constexpr FieldId colbreak_weak_id = element_field_id<ColbreakElem>("weak");
inline constexpr FieldId columns_count_id = element_field_id<ColumnsElem>("count");
inline constexpr FieldId columns_gutter_id = element_field_id<ColumnsElem>("gutter");
inline constexpr FieldId align_alignment_id = element_field_id<AlignElem>("alignment");

// Sides, corners and per-side strokes given on a block fold over the chain's
// (the own value overrides only the parts it sets).
static_assert(StyleFoldable<SidesRel> && StyleFoldable<CornersRel> && StyleFoldable<SidesStroke>);

// A length-valued field of an element whose field table may not have it
// yet: the styled value when the field exists and holds a length.
std::optional<Length> styled_length(const ElementRecord& record, std::string_view name,
                                    const StyleChain& styles) {
    // This lookup by name happens at run time and may come back empty, which lets the caller
    // supply a fallback value.
    std::optional<FieldId> id = element_field_id(record, name);
    if (!id) return std::nullopt;
    std::optional<Value> value = element_field_from_styles(record, *id, styles);
    if (!value) return std::nullopt;
    // A styled value that holds something other than a Length counts as absent, so the caller
    // falls back to its default instead of failing.
    if (const Length* length = value->get_if<Length>()) return *length;
    return std::nullopt;
}

}  // namespace

AbsoluteLength text_size(const StyleChain& styles) {
    return text_size_in(styles);
}

AbsoluteLength resolve_length(const Length& length, const StyleChain& styles) {
    // Without an em part the result does not depend on the text size, so the chain is not searched
    // for it. Otherwise the em part is scaled: 1.2em at a text size of 10pt gives 12pt.
    if (length.em.is_zero()) return length.abs;
    return length.at(text_size(styles));
}

ResolvedRelative resolve_relative(const Relative& rel, const StyleChain& styles) {
    // Only the length part is resolved. The ratio is kept, since the size it refers to is not
    // known here: 50% + 1em at a text size of 10pt becomes 50% + 10pt.
    return {rel.ratio, resolve_length(rel.length, styles)};
}

SidesResolved resolve_sides(const SidesRel& sides, const StyleChain& styles) {
    // An unset side becomes a default ResolvedRelative, so the result no longer shows which sides
    // were given. Folding with the chain therefore has to happen before this call.
    auto side = [&](const std::optional<Relative>& s) {
        return s ? resolve_relative(*s, styles) : ResolvedRelative{};
    };
    // The values are matched to the members by position: left, top, right, bottom.
    return {side(sides.left), side(sides.top), side(sides.right), side(sides.bottom)};
}

CornerRadii resolve_corners(const CornersRel& radius, const StyleChain& styles) {
    // As with sides, an unset corner turns into a default value and can no longer be told from a
    // given one.
    auto corner = [&](const std::optional<Relative>& c) {
        return c ? resolve_relative(*c, styles) : ResolvedRelative{};
    };
    // The corners go by position, clockwise from the top left.
    return {corner(radius.top_left), corner(radius.top_right), corner(radius.bottom_right),
            corner(radius.bottom_left)};
}

SideStrokes resolve_side_strokes(const SidesStroke& sides, const StyleChain& styles) {
    auto side = [&](const std::optional<std::optional<Stroke>>& s) -> std::optional<FixedStroke> {
        // The outer optional is empty when the side was not set, the inner one when it was set to
        // none. Both end up without a stroke here, so the difference matters only while folding,
        // which comes earlier.
        if (!s || !*s) return std::nullopt;
        // The stroke's own parts are resolved against the chain first; stroke_or_default then
        // fills in what the stroke leaves open.
        return stroke_or_default(resolve_stroke(**s, styles));
    };
    return {side(sides.left), side(sides.top), side(sides.right), side(sides.bottom)};
}

Direction text_direction(const StyleChain& styles) {
    return text_dir_or_lang_dir(text_dir_in(styles), styles);
}

Costs text_costs(const StyleChain& styles) {
    return text_costs_in(styles);
}

// Start and End depend on the text direction, Left and Right do not. In the result, Start stands
// for the left edge: under RTL, HAlignment::Start gives End, while HAlignment::Left still gives
// Start. Any direction other than RTL is treated as left to right.
FixedAlignment resolve_h(HAlignment align, Direction dir) {
    bool rtl = dir == Direction::RTL;
    switch (align) {
        case HAlignment::Start:
            return rtl ? FixedAlignment::End : FixedAlignment::Start;
        case HAlignment::Left:
            return FixedAlignment::Start;
        case HAlignment::Center:
            return FixedAlignment::Center;
        case HAlignment::Right:
            return FixedAlignment::End;
        // End leaves the switch for the return below it, so the function returns a value on every
        // path.
        case HAlignment::End:
            break;
    }
    return rtl ? FixedAlignment::Start : FixedAlignment::End;
}

// The vertical axis takes no direction: top is the start edge whatever the text direction. Bottom
// is handled by the return after the switch.
FixedAlignment resolve_v(VAlignment align) {
    switch (align) {
        case VAlignment::Top:
            return FixedAlignment::Start;
        case VAlignment::Horizon:
            return FixedAlignment::Center;
        case VAlignment::Bottom:
            break;
    }
    return FixedAlignment::End;
}

// An alignment may set only one axis. The missing one is filled in before resolving, so an unset
// horizontal axis still follows the text direction: with only Horizon set in RTL text, x goes from
// HAlignment::Start to End and y becomes Center.
Axes<FixedAlignment> flow_alignment(const StyleChain& styles) {
    Alignment align = style_get<AlignElem, align_alignment_id>(styles);
    Direction dir = text_direction(styles);
    return {resolve_h(align.x().value_or(HAlignment::Start), dir),
            resolve_v(align.y().value_or(VAlignment::Top))};
}

// The fallback applies when the field is not in the table, has no styled value or holds no length.
// It is given in em and so scales with the text: 1.2em at 10pt gives 12pt.
AbsoluteLength par_spacing(const StyleChain& styles) {
    return resolve_length(
        styled_length(ParElem::record(), "spacing", styles).value_or(Length::ems(1.2)), styles);
}

// Works like par_spacing with a smaller fallback: 0.65em at a text size of 10pt gives 6.5pt.
AbsoluteLength par_leading(const StyleChain& styles) {
    return resolve_length(
        styled_length(ParElem::record(), "leading", styles).value_or(Length::ems(0.65)), styles);
}

namespace par_id {
// Unlike spacing and leading, which are looked up by name at run time, these paragraph fields are
// bound at compile time.
inline constexpr FieldId justify = element_field_id<ParElem>("justify");
inline constexpr FieldId linebreaks = element_field_id<ParElem>("linebreaks");
inline constexpr FieldId first_line_indent = element_field_id<ParElem>("first-line-indent");
inline constexpr FieldId hanging_indent = element_field_id<ParElem>("hanging-indent");
}  // namespace par_id

// A null paragraph is allowed and means that the value comes from the styles alone. The return
// type follows from the field id, so the wrappers below need no conversion.
template <FieldId F>
element_field_type<ParElem, F> par_field(const ParElem* par, const StyleChain& styles) {
    return par ? resolved_field<ParElem, F>(*par, styles) : style_get<ParElem, F>(styles);
}

bool par_justify(const ParElem* par, const StyleChain& styles) {
    return par_field<par_id::justify>(par, styles);
}
Smart<LineBreakStrategy> par_linebreaks(const ParElem* par, const StyleChain& styles) {
    return par_field<par_id::linebreaks>(par, styles);
}
FirstLineIndent par_first_line_indent(const ParElem* par, const StyleChain& styles) {
    return par_field<par_id::first_line_indent>(par, styles);
}
// The length keeps its em part; a caller that needs an absolute value has to run it through
// resolve_length with the right chain.
Length par_hanging_indent(const ParElem* par, const StyleChain& styles) {
    return par_field<par_id::hanging_indent>(par, styles);
}

// Read straight from the element: there is no chain parameter, so styles play no part in the
// amount, and lengths inside it are not resolved.
Spacing v_amount(const VElem& v) {
    return v.amount;
}
bool v_weak(const VElem& v, const StyleChain& styles) {
    return resolved_field<VElem, v_weak_id>(v, styles);
}
bool colbreak_weak(const ColbreakElem& c, const StyleChain& styles) {
    return resolved_field<ColbreakElem, colbreak_weak_id>(c, styles);
}

// An auto width stays visible to the caller, and a relative one is neither resolved against the
// text size nor against a region.
Smart<Relative> block_width(const BlockElem& b, const StyleChain& styles) {
    return resolved_field<BlockElem, block_id::width>(b, styles);
}
SizeSpec block_height(const BlockElem& b, const StyleChain& styles) {
    return resolved_field<BlockElem, block_id::height>(b, styles);
}
bool block_breakable(const BlockElem& b, const StyleChain& styles) {
    return resolved_field<BlockElem, block_id::breakable>(b, styles);
}
bool block_sticky(const BlockElem& b, const StyleChain& styles) {
    return resolved_field<BlockElem, block_id::sticky>(b, styles);
}
bool block_clip(const BlockElem& b, const StyleChain& styles) {
    return resolved_field<BlockElem, block_id::clip>(b, styles);
}
// Auto is passed on as it is, so the caller decides what spacing it stands for.
Smart<Spacing> block_above(const BlockElem& b, const StyleChain& styles) {
    return resolved_field<BlockElem, block_id::above>(b, styles);
}
Smart<Spacing> block_below(const BlockElem& b, const StyleChain& styles) {
    return resolved_field<BlockElem, block_id::below>(b, styles);
}
// Passes an element with no fields set through the same resolved_field path as block_height and
// the other single readers, so what comes back is the chain's part alone.
BlockFields block_chain_fields(const StyleChain& styles) {
    // These are the types of the five members of BlockFields. A folding type would need the
    // block's value merged with the chain's, which block_fields_over does not do, so a new member
    // of another type has to be added to this check.
    static_assert(
        !StyleFoldable<SizeSpec> && !StyleFoldable<bool> && !StyleFoldable<Smart<Spacing>>,
        "a block's own value stands for the chain's only where it does not fold");
    // The fields of a block that sets none: the chain's, through the
    // readers the element's file defines.
    static NoDestructor<BlockElem> unset;
    // The element is built on the first call and shared by later ones. It must stay without any
    // set field, because a set value would hide the chain's for every caller.
    const BlockElem& none = unset.get();
    return BlockFields{
        .height = resolved_field<BlockElem, block_id::height>(none, styles),
        .breakable = resolved_field<BlockElem, block_id::breakable>(none, styles),
        .sticky = resolved_field<BlockElem, block_id::sticky>(none, styles),
        .above = resolved_field<BlockElem, block_id::above>(none, styles),
        .below = resolved_field<BlockElem, block_id::below>(none, styles),
    };
}
// The choice rests on whether a field is set, not on its value, so an explicit false still wins. A
// block that sets only breakable to false, over a chain with sticky true, gives breakable false
// and sticky true. The chain argument has to hold the values of this block's own chain, or the
// result differs from the single readers.
BlockFields block_fields_over(const BlockElem& b, const BlockFields& chain) {
    return BlockFields{
        .height = b.height.is_set() ? b.height.get() : chain.height,
        .breakable = b.breakable.is_set() ? b.breakable.get() : chain.breakable,
        .sticky = b.sticky.is_set() ? b.sticky.get() : chain.sticky,
        .above = b.above.is_set() ? b.above.get() : chain.above,
        .below = b.below.is_set() ? b.below.get() : chain.below,
    };
}
// Folding comes first and resolving second. With left 4pt in the chain and top 2pt on the block,
// the result has both, and right and bottom get the default; resolving the block's sides first
// would have lost the chain's left side.
SidesResolved block_inset(const BlockElem& b, const StyleChain& styles) {
    return resolve_sides(resolved_field<BlockElem, block_id::inset>(b, styles), styles);
}
SidesResolved block_outset(const BlockElem& b, const StyleChain& styles) {
    return resolve_sides(resolved_field<BlockElem, block_id::outset>(b, styles), styles);
}
CornerRadii block_radius(const BlockElem& b, const StyleChain& styles) {
    return resolve_corners(resolved_field<BlockElem, block_id::radius>(b, styles), styles);
}
std::optional<Paint> block_fill(const BlockElem& b, const StyleChain& styles) {
    return resolved_field<BlockElem, block_id::fill>(b, styles);
}
SideStrokes block_stroke(const BlockElem& b, const StyleChain& styles) {
    return resolve_side_strokes(resolved_field<BlockElem, block_id::stroke>(b, styles), styles);
}

// The types are the reverse of the block's: a box has a SizeSpec width and a Smart<Relative>
// height, a block a Smart<Relative> width and a SizeSpec height.
SizeSpec box_width(const BoxElem& b, const StyleChain& styles) {
    return resolved_field<BoxElem, box_id::width>(b, styles);
}
Smart<Relative> box_height(const BoxElem& b, const StyleChain& styles) {
    return resolved_field<BoxElem, box_id::height>(b, styles);
}
// Any ratio is still open in the result and has to be applied by the caller, who knows the size it
// refers to.
ResolvedRelative box_baseline(const BoxElem& b, const StyleChain& styles) {
    return resolve_relative(resolved_field<BoxElem, box_id::baseline>(b, styles), styles);
}
bool box_clip(const BoxElem& b, const StyleChain& styles) {
    return resolved_field<BoxElem, box_id::clip>(b, styles);
}
std::optional<Paint> box_fill(const BoxElem& b, const StyleChain& styles) {
    return resolved_field<BoxElem, box_id::fill>(b, styles);
}
// In the folded form, unset sides are still empty optionals. A caller that has to tell them from
// given ones needs this form, since box_stroke no longer shows the difference.
SidesStroke box_stroke_folded(const BoxElem& b, const StyleChain& styles) {
    return resolved_field<BoxElem, box_id::stroke>(b, styles);
}
CornersRel box_radius_folded(const BoxElem& b, const StyleChain& styles) {
    return resolved_field<BoxElem, box_id::radius>(b, styles);
}
SidesRel box_inset_folded(const BoxElem& b, const StyleChain& styles) {
    return resolved_field<BoxElem, box_id::inset>(b, styles);
}
SidesRel box_outset_folded(const BoxElem& b, const StyleChain& styles) {
    return resolved_field<BoxElem, box_id::outset>(b, styles);
}
SidesResolved box_inset(const BoxElem& b, const StyleChain& styles) {
    return resolve_sides(box_inset_folded(b, styles), styles);
}
SidesResolved box_outset(const BoxElem& b, const StyleChain& styles) {
    return resolve_sides(box_outset_folded(b, styles), styles);
}
CornerRadii box_radius(const BoxElem& b, const StyleChain& styles) {
    return resolve_corners(box_radius_folded(b, styles), styles);
}
SideStrokes box_stroke(const BoxElem& b, const StyleChain& styles) {
    return resolve_side_strokes(box_stroke_folded(b, styles), styles);
}

// No text direction is applied here; the alignment comes back just as the field holds it.
PlacementAlignment place_alignment(const PlaceElem& p, const StyleChain& styles) {
    return resolved_field<PlaceElem, place_id::alignment>(p, styles);
}
PlacementScope place_scope(const PlaceElem& p, const StyleChain& styles) {
    return resolved_field<PlaceElem, place_id::scope>(p, styles);
}
bool place_float(const PlaceElem& p, const StyleChain& styles) {
    return resolved_field<PlaceElem, place_id::float_>(p, styles);
}
// The clearance is a plain length, so it becomes fully absolute, whereas dx and dy below keep a
// ratio for the caller to apply.
AbsoluteLength place_clearance(const PlaceElem& p, const StyleChain& styles) {
    return resolve_length(resolved_field<PlaceElem, place_id::clearance>(p, styles), styles);
}
ResolvedRelative place_dx(const PlaceElem& p, const StyleChain& styles) {
    return resolve_relative(resolved_field<PlaceElem, place_id::dx>(p, styles), styles);
}
ResolvedRelative place_dy(const PlaceElem& p, const StyleChain& styles) {
    return resolve_relative(resolved_field<PlaceElem, place_id::dy>(p, styles), styles);
}

// The count is not bounded here; flow_column_config is what raises a zero to one.
uint64_t columns_count(const ColumnsElem& c, const StyleChain& styles) {
    return resolved_field<ColumnsElem, columns_count_id>(c, styles);
}
ResolvedRelative columns_gutter(const ColumnsElem& c, const StyleChain& styles) {
    return resolve_relative(resolved_field<ColumnsElem, columns_gutter_id>(c, styles), styles);
}
// There is no columns element to ask in this case, so the field is read with style_get, and em
// parts use the text size of the same chain.
ResolvedRelative columns_gutter_in(const StyleChain& styles) {
    return resolve_relative(style_get<ColumnsElem, columns_gutter_id>(styles), styles);
}

Content footnote_separator(const StyleChain& styles) {
    return style_get_footnote_entry_separator(styles);
}
// Em parts scale with the text size of the chain passed in: 0.5em at 11pt gives 5.5pt. The same
// holds for the gap.
AbsoluteLength footnote_clearance(const StyleChain& styles) {
    return resolve_length(
        style_get<FootnoteEntryElem, element_field_id<FootnoteEntryElem>("clearance")>(styles),
        styles);
}
AbsoluteLength footnote_gap(const StyleChain& styles) {
    return resolve_length(
        style_get<FootnoteEntryElem, element_field_id<FootnoteEntryElem>("gap")>(styles), styles);
}

// Builds a fresh set of styles with this one entry; putting it on top of a chain is up to the
// caller. It sets the same field that flow_alignment reads, which is how the alignment reaches a
// flow laid out under it.
Styles align_styles(Alignment alignment) {
    Styles styles;
    push_style<AlignElem, align_alignment_id>(styles, alignment);
    return styles;
}

}  // namespace quorel::layout::fields
