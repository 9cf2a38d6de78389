/*
 * Describes the elements that split, break, fill or leave the normal flow, as stored fields with
 * names, documentation and defaults. The structs hold no layout logic: a call or set rule fills
 * the `Settable` members, unset ones are resolved through the style chain, and flow layout then
 * acts on the result. Rules that span several fields, such as which alignments a floating `place`
 * may have, are not expressed in the types, so layout has to check them. `place` and `flush` work
 * as a pair, the second forcing out floats that the first left pending.
 */
#pragma once
// Elements that place content in the flow: `columns` and `colbreak`,
// `repeat`, `place` and its `flush`. Flow layout reads their fields through
// the style chain and checks the combinations of `place`'s fields.
#include <cstdint>
#include <tuple>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/rel.hpp"

namespace quorel {

// The column regions one flow may fill: its column count times the regions
// it is given. A page has at most this many columns, and so has a `columns`
// element together with the columns around it (nested columns that fill
// their regions double the regions at each level).
inline constexpr uint64_t kMaxColumnRegions = 262'144;

// Unlike the column break, this element has its own `construct` and `set`, so a change to how its
// arguments are checked has to cover both the direct call and the set rule.
struct ColumnsElem {
    static constexpr ElementInfo info{
        "columns", "Columns",
        "Separates a region into multiple equally sized columns.\n\nThe column function lets you "
        "separate the interior of any container into\nmultiple columns. It will currently not "
        "balance the height of the columns.\nInstead, the columns will take up the height of "
        "their container or the\nremaining height on the page.",
        "ColumnsElem"};
    // Nesting multiplies: with the default of 2, eighteen levels that fill their regions give 2^18
    // = 262,144, exactly `kMaxColumnRegions`, and a nineteenth goes past it. The type rules out
    // negative counts but not zero.
    Settable<uint64_t> count;
    // The default is a pure ratio of 0.04, so the gap grows with the size it is resolved against:
    // 500pt gives 20pt. An absolute length can be given instead, or a sum of both.
    Settable<Relative> gutter;
    Content body;
    static constexpr auto fields() {
        return std::tuple{
            field<&ColumnsElem::count>("count", "The number of columns.",
                                       field_flag::positional | field_flag::settable,
                                       [] { return uint64_t{2}; }),
            field<&ColumnsElem::gutter>(
                "gutter", "The size of the gutter space between each column.", field_flag::settable,
                [] { return Relative::from_ratio(Ratio::from(0.04)); }),
            field<&ColumnsElem::body>("body",
                                      "The content that should be layouted into the columns.",
                                      field_flag::positional | field_flag::required)};
    }
    // Reports failure through the result, so callers must test it before using the content.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// In a two-column page, a break in the first column continues in the second, and one in the second
// column continues on the next page.
struct ColbreakElem {
    static constexpr ElementInfo info{
        "colbreak", "Column Break",
        "Forces a column break.\n\nThe function will behave like a page break when used in a "
        "single column\nlayout or the last column on a page. Otherwise, content after the column\n"
        "break will be placed in the next column.",
        "ColbreakElem"};
    // Left unset it falls back to false, and a break in an empty column then still takes effect,
    // leaving that column blank.
    Settable<bool> weak;
    static constexpr auto fields() {
        return std::tuple{field<&ColbreakElem::weak>(
            "weak",
            "If `{true}`, the column break is skipped if the current column is\nalready empty.",
            field_flag::settable, [] { return false; })};
    }
    static const ElementRecord& record();
};

// The number of copies follows from the space available and is not stored, which is why unbounded
// space has to be an error.
struct RepeatElem {
    static constexpr ElementInfo info{
        "repeat", "Repeat",
        "Repeats content to the available space.\n\nThis can be useful when implementing a custom "
        "index, reference, or outline.\n\nSpace may be inserted between the instances of the body "
        "parameter, so be\nsure to adjust the `justify` parameter accordingly.\n\nErrors if there "
        "are no bounds on the available space, as it would create\ninfinite content.\n\nRepeated "
        "content is marked as an artifact and hidden from assistive technology.",
        "RepeatElem"};
    Content body;
    // A plain `Length`, so unlike the gutter of `columns` it cannot hold a ratio of the available
    // space.
    Settable<Length> gap;
    // True by default. By the field's description, three 30pt copies in 100pt with no gap leave
    // 10pt over, which widens the two gaps to 5pt; with false the gaps stay as given and the 10pt
    // remain unfilled.
    Settable<bool> justify;
    static constexpr auto fields() {
        return std::tuple{
            field<&RepeatElem::body>("body", "The content to repeat.",
                                     field_flag::positional | field_flag::required),
            field<&RepeatElem::gap>("gap", "The gap between each instance of the body.",
                                    field_flag::settable, [] { return Length(); }),
            field<&RepeatElem::justify>(
                "justify",
                "Whether to increase the gap between instances to completely fill the\navailable "
                "space.",
                field_flag::settable, [] { return true; })};
    }
    // The pointer is untyped, so the caller has to cast it to the type that belongs to `id`; a
    // mismatch is not caught by the compiler.
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// Relative to which container placed content is positioned.
enum class PlacementScope : uint8_t { Column, Parent };

// "column" or "parent" (exactly); anything else fails listing the two.
HintedMessageResult<PlacementScope> cast_placement_scope(Value value);
// Counterpart of `cast_placement_scope`, for handing a stored scope back to a document.
Value placement_scope_value(PlacementScope scope);

// Where placed content goes: auto or an alignment. Unlike other alignments
// it does not combine axes with an outer one: the innermost wins.
struct PlacementAlignment {
    // Wrapping the value gives placement a type of its own, so folding rules chosen by type can
    // differ from those of a plain alignment.
    Smart<Alignment> value;
};

// Several fields depend on one another: parent scope and `clearance` matter for floating content,
// while an auto alignment is allowed just there. Changing the default of one can make a call that
// sets another invalid.
struct PlaceElem {
    static constexpr ElementInfo info{
        "place", "Place",
        "Places content relatively to its parent container.\n\nPlaced content can be either "
        "overlaid (the default) or floating. Overlaid\ncontent is aligned with the parent "
        "container according to the given\n`alignment`, and shown over any other content added "
        "so far in the\ncontainer. Floating content is placed at the top or bottom of the\n"
        "container, displacing other content down or up respectively. In both\ncases, the content "
        "position can be adjusted with `dx` and `dy` offsets\nwithout affecting the layout.\n\n"
        "The parent can be any container such as a `block`, `box`,\n`rect`, etc. A top level "
        "`place` call will place content directly\nin the text area of the current page. This "
        "can be used for absolute\npositioning on the page: with a `top + left`\n`alignment`, "
        "the offsets `dx` and `dy` will set the position of the\nelement's top left corner "
        "relatively to the top left corner of the\ntext area.\n\nA `place` call inserts an "
        "invisible block-level element in the flow,\nwhich breaks the current paragraph. "
        "Assistive technology reads placed\ncontent where it stands in the markup.",
        "PlaceElem"};
    // Auto inside the value differs from an unset field: the first is a choice made by the
    // document, the second lets styles or the default decide.
    Settable<PlacementAlignment> alignment;
    // The underscore keeps this member apart from the static `scope()` below, as a class cannot
    // use one name for both; `float_` has one because `float` is a keyword. Documents see the
    // names without it.
    Settable<PlacementScope> scope_;
    Settable<bool> float_;
    // Measured in ems by default, so it follows the text size: 1.5em is 15pt in 10pt text.
    Settable<Length> clearance;
    // `dx` and `dy` are relative lengths, so an offset may mix a ratio with an absolute part. They
    // shift the placed content after alignment and leave its neighbours where they are.
    Settable<Relative> dx;
    Settable<Relative> dy;
    Content body;
    static constexpr auto fields() {
        return std::tuple{
            field<&PlaceElem::alignment>(
                "alignment",
                "Relative to which position in the parent container to place the content.\n\n"
                "- If `float` is `{false}`, then this can be any alignment other than `{auto}`.\n"
                "- If `float` is `{true}`, then this must be `{auto}`, `{top}`, or `{bottom}`.\n\n"
                "When `float` is `{false}` and no vertical alignment is specified, the\ncontent is "
                "placed at the current position on the vertical axis.",
                field_flag::positional | field_flag::settable,
                [] {
                    // Only the horizontal axis is set, so overlaid content stays at the current
                    // vertical position. This default does not suit floating content, which
                    // accepts auto, top or bottom; a call that turns on `float` therefore needs an
                    // alignment from the call itself or from a style.
                    return PlacementAlignment{
                        Smart<Alignment>::of(Alignment::h(HAlignment::Start))};
                }),
            field<&PlaceElem::scope_>(
                "scope",
                "Relative to which containing scope something is placed.\n\nThe parent scope is "
                "primarily used with figures and, for\nthis reason, the figure function has a "
                "mirrored `scope`\nparameter. Nonetheless, it can also be more generally useful "
                "to break out\nof the columns. Parent scope is only supported for floating "
                "placement.",
                field_flag::settable, [] { return PlacementScope::Column; }),
            field<&PlaceElem::float_>(
                "float",
                "Whether the placed element has floating layout.\n\nFloating elements are "
                "positioned at the top or bottom of the parent\ncontainer, displacing in-flow "
                "content. They are always placed in the\nin-flow order relative to each other, "
                "as well as before any content\nfollowing a later `place.flush` element.",
                field_flag::settable, [] { return false; }),
            field<&PlaceElem::clearance>(
                "clearance",
                "The spacing between the placed element and other elements in a floating\nlayout."
                "\n\nHas no effect if `float` is `{false}`.",
                field_flag::settable, [] { return Length::ems(1.5); }),
            field<&PlaceElem::dx>(
                "dx",
                "The horizontal displacement of the placed content.\n\nThis does not affect the "
                "layout of in-flow content.\nIn other words, the placed content is treated as if "
                "it\nwere wrapped in a `move` element.",
                field_flag::settable, [] { return Relative{}; }),
            field<&PlaceElem::dy>("dy",
                                  "The vertical displacement of the placed content.\n\nThis does "
                                  "not affect the layout of in-flow content.\nIn other words, the "
                                  "placed content is treated as if it\nwere wrapped in a `move` "
                                  "element.",
                                  field_flag::settable, [] { return Relative{}; }),
            field<&PlaceElem::body>("body", "The content to place.",
                                    field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    // Supplies the names reached through the element itself, which is how a document can write
    // `place.flush`.
    static Scope scope();
    static const ElementRecord& record();
};

// Asks layout to place every pending float before going on.
struct FlushElem {
    static constexpr ElementInfo info{
        "flush", "Flush",
        "Asks the layout algorithm to place pending floating elements before\ncontinuing with "
        "the content.\n\nThis is useful for preventing floating figures from spilling\ninto the "
        "next section.",
        "FlushElem"};
    // An empty tuple still satisfies code that walks the fields. There is nothing to set or style
    // here: the position of the element in the flow is the whole message, and content after it
    // waits for the pending floats.
    static constexpr auto fields() { return std::tuple{}; }
    static const ElementRecord& record();
};

}  // namespace quorel
