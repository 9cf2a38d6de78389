/*
 * Declares the container elements and the pairs of captured content and function pointer that let
 * native layout travel inside ordinary content. A builder takes an element and its routine and
 * stores them in the body of a block or inline; layout later calls the routine with that content,
 * the engine, a locator, the styles and the space available. The routines are plain function
 * pointers without state of their own, so whatever they need must arrive in the captured content
 * or the other arguments.
 */
#pragma once
// The containers: `box` (inline-level), `block` (block-level) and the
// internal `inline`. Realization wraps elements whose layout is native code
// into a block (or, inside paragraphs, an inline) that carries the element
// and its layout routine; flow and paragraph layout call that routine.
#include <optional>
#include <tuple>
#include <variant>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/layout/spacing.hpp"
#include "quorel/visualize/paint.hpp"

namespace quorel {

// An incomplete type is enough for the function pointer types below, though they take it by value;
// code that defines or calls such a routine needs the full definition.
struct Locator;  // where the element sits in the layout tree (query/locator.hpp)

// Lays the captured element out into exactly one frame.
using SingleLayoutRoutine = DiagResult<Frame> (*)(const Content& content, PassContext& engine,
                                                  Locator locator, StyleChain styles,
                                                  LayoutRegion region);
// Lays the captured element out over the flow's regions, one frame per
// region used.
using MultiLayoutRoutine = DiagResult<Fragment> (*)(const Content& content, PassContext& engine,
                                                    Locator locator, StyleChain styles,
                                                    LayoutRegions regions);

// `captured` is what the routine receives as its `content` argument. The null default has to be
// replaced before layout, since calling a null function pointer is undefined behavior.
struct SingleLayouter {
    Content captured;
    SingleLayoutRoutine routine = nullptr;
};
// Kept as a type apart from SingleLayouter because the signatures differ: this routine takes all
// the regions and returns a Fragment, so its result may span several of them.
struct MultiLayouter {
    Content captured;
    MultiLayoutRoutine routine = nullptr;
};

// What a block holds: content written by a document, or an element with its
// native routine. Bodies compare (and hash apart from the routine) by their
// content; a layouter body reads back as `auto`.
struct BlockBody {
    // The alternative held tells layout how to proceed: lay out written content as usual, call a
    // routine for one frame, or call one for a sequence of regions. A new alternative needs
    // handling wherever this variant is inspected.
    std::variant<Content, SingleLayouter, MultiLayouter> body;

    const Content& content() const;
};
bool block_bodies_equal(const BlockBody& a, const BlockBody& b);

// The width is a SizeSpec and can be fractional, while the height is auto or relative; BlockElem
// has these two types the other way round. Code shared between the two containers therefore cannot
// treat their sizes alike.
struct BoxElem {
    static constexpr ElementInfo info{
        "box", "Box",
        "An inline-level container that sizes content.\n\nAll elements except inline math, text, "
        "and boxes are block-level and cannot\noccur inside of a paragraph. The box function can "
        "be used to integrate such\nelements into a paragraph. Boxes take the size of their "
        "contents by default\nbut can also be sized explicitly.",
        "BoxElem"};
    Settable<SizeSpec> width;
    Settable<Smart<Relative>> height;
    Settable<Relative> baseline;
    // Absence has two levels here: an unset Settable leaves the choice to the styles, while a set
    // but empty optional explicitly asks for no fill.
    Settable<std::optional<Paint>> fill;
    Settable<SidesStroke> stroke;
    Settable<CornersRel> radius;
    Settable<SidesRel> inset;
    Settable<SidesRel> outset;
    Settable<bool> clip;
    // Neither the member nor its flags require a body, so a box without content is valid, unlike
    // AlignElem, whose body is required.
    Settable<std::optional<Content>> body;
    // Each default is a lambda, not a finished value, so building this constexpr tuple creates no
    // Content or Paint; the value is made when the lambda is called. A member added to the struct
    // but not listed here stays unknown to whatever works from the tuple.
    static constexpr auto fields() {
        return std::tuple{
            field<&BoxElem::width>(
                "width",
                "The width of the box.\n\nBoxes can have fractional widths, as the example below "
                "demonstrates.",
                field_flag::settable, [] { return SizeSpec::automatic(); }),
            field<&BoxElem::height>("height", "The height of the box.", field_flag::settable,
                                    [] { return Smart<Relative>::automatic(); }),
            field<&BoxElem::baseline>("baseline", "An amount to shift the box's baseline by.",
                                      field_flag::settable, [] { return Relative{}; }),
            field<&BoxElem::fill>("fill", "The box's background color.", field_flag::settable,
                                  [] { return std::optional<Paint>(); }),
            field<&BoxElem::stroke>("stroke", "The box's border color.", field_flag::settable,
                                    [] { return SidesStroke{}; }),
            field<&BoxElem::radius>("radius", "How much to round the box's corners.",
                                    field_flag::settable, [] { return CornersRel{}; }),
            field<&BoxElem::inset>("inset", "How much to pad the box's content.",
                                   field_flag::settable, [] { return SidesRel{}; }),
            field<&BoxElem::outset>(
                "outset", "How much to expand the box's size without affecting the layout.",
                field_flag::settable, [] { return SidesRel{}; }),
            field<&BoxElem::clip>("clip", "Whether to clip the content inside the box.",
                                  field_flag::settable, [] { return false; }),
            field<&BoxElem::body>("body", "The contents of the box.",
                                  field_flag::positional | field_flag::settable,
                                  [] { return std::optional<Content>(); })};
    }
    static const ElementRecord& record();
};

// The `spacing` entry in fields() is a `param` without a member pointer: it is an accepted
// argument, but the struct has no place of that name. What a block stores are `above` and `below`,
// each with its own auto default.
struct BlockElem {
    static constexpr ElementInfo info{
        "block", "Block",
        "A block-level container.\n\nSuch a container can be used to separate content, size it, "
        "and give it a\nbackground or border.\n\nBlocks are also the primary way to control "
        "whether text becomes part of a\nparagraph or not.",
        "BlockElem"};
    Settable<Smart<Relative>> width;
    Settable<SizeSpec> height;
    // True when nothing sets it. block_single_layouter() turns it off because its routine yields
    // exactly one frame, which leaves nothing to continue in a next region; block_multi_layouter()
    // leaves it unset.
    Settable<bool> breakable;
    Settable<std::optional<Paint>> fill;
    Settable<SidesStroke> stroke;
    Settable<CornersRel> radius;
    Settable<SidesRel> inset;
    Settable<SidesRel> outset;
    Settable<Smart<Spacing>> above;
    Settable<Smart<Spacing>> below;
    Settable<bool> clip;
    Settable<bool> sticky;
    // A BlockBody instead of plain Content, so that a block can also carry a native routine. An
    // empty optional is a block with no body at all.
    Settable<std::optional<BlockBody>> body;
    static constexpr auto fields() {
        return std::tuple{
            field<&BlockElem::width>("width", "The block's width.", field_flag::settable,
                                     [] { return Smart<Relative>::automatic(); }),
            field<&BlockElem::height>(
                "height",
                "The block's height. When the height is larger than the remaining space\non a "
                "page and `breakable` is `{true}`, the block will continue on the\nnext page "
                "with the remaining height.",
                field_flag::settable, [] { return SizeSpec::automatic(); }),
            field<&BlockElem::breakable>("breakable",
                                         "Whether the block can be broken and continue on the "
                                         "next page.",
                                         field_flag::settable, [] { return true; }),
            field<&BlockElem::fill>("fill", "The block's background color.", field_flag::settable,
                                    [] { return std::optional<Paint>(); }),
            field<&BlockElem::stroke>("stroke", "The block's border color.", field_flag::settable,
                                      [] { return SidesStroke{}; }),
            field<&BlockElem::radius>("radius", "How much to round the block's corners.",
                                      field_flag::settable, [] { return CornersRel{}; }),
            field<&BlockElem::inset>("inset", "How much to pad the block's content.",
                                     field_flag::settable, [] { return SidesRel{}; }),
            field<&BlockElem::outset>(
                "outset", "How much to expand the block's size without affecting the layout.",
                field_flag::settable, [] { return SidesRel{}; }),
            param<Spacing>(
                "spacing",
                "The spacing around the block. When `{auto}`, inherits the paragraph\n"
                "`spacing`.\n\nFor two adjacent blocks, the larger of the first block's "
                "`above` and the\nsecond block's `below` spacing wins. Moreover, block spacing "
                "takes\nprecedence over paragraph spacing.",
                [] { return Spacing::rel(Relative::from_length(Length::ems(1.2))); }),
            field<&BlockElem::above>("above", "The spacing between this block and its predecessor.",
                                     field_flag::settable,
                                     [] { return Smart<Spacing>::automatic(); }),
            field<&BlockElem::below>("below", "The spacing between this block and its successor.",
                                     field_flag::settable,
                                     [] { return Smart<Spacing>::automatic(); }),
            field<&BlockElem::clip>("clip", "Whether to clip the content inside the block.",
                                    field_flag::settable, [] { return false; }),
            field<&BlockElem::sticky>(
                "sticky",
                "Whether this block must stick to the following one, with no break in\nbetween.",
                field_flag::settable, [] { return false; }),
            field<&BlockElem::body>("body", "The contents of the block.",
                                    field_flag::positional | field_flag::settable,
                                    [] { return std::optional<BlockBody>(); })};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    // Produces styles for later blocks from the arguments, where construct() produces a block
    // itself.
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// Blocks for native code (realization's show rules).
// Every field unset.
Content block_new();
// The given block with its body replaced (other fields untouched).
Content block_with_body(Content block, std::optional<BlockBody> body);
// Unbreakable, with the element and its one-frame routine as the body.
Content block_single_layouter(Content content, SingleLayoutRoutine routine);
// The element and its region-spanning routine as the body; `breakable`
// stays unset, so the styles decide.
Content block_multi_layouter(Content content, MultiLayoutRoutine routine);
// The content as the body.
Content block_of_content(Content content);

// What an inline element gives paragraph layout: spacing or a frame.
struct InlineSpace {
    // Already absolute: a routine must resolve font-relative or region-relative amounts before it
    // returns the space.
    AbsoluteLength amount;
    bool weak = false;
};
// A routine returns a vector of these, so one element can contribute several frames with spaces
// between them, where a SingleLayouter gives a single frame. InlineSpace comes first in the
// variant, so a default piece is a zero, non-weak space.
struct InlinePiece {
    std::variant<InlineSpace, Frame> piece;
};
using InlineLayoutRoutine = DiagResult<std::vector<InlinePiece>> (*)(const Content& content,
                                                                     PassContext& engine,
                                                                     Locator locator,
                                                                     StyleChain styles,
                                                                     Dimensions region);

// The element an inline lays out and its routine.
struct InlineCallback {
    // The same pairing as in the block layouters, but the routine is given plain Dimensions
    // instead of a region and returns pieces for the line.
    Content captured;
    InlineLayoutRoutine f = nullptr;
};

// Internal: documents cannot build one (no scope binds it and its
// constructor refuses).
struct InlineElem {
    static constexpr ElementInfo info{
        "inline", "Inline",
        "An inline-level container that can produce arbitrary items that can break\nacross "
        "lines.",
        "InlineElem"};
    static constexpr bool internal = true;
    // Not a Settable, unlike the fields of the box and block: there is no unset state for styles
    // to fill, so the callback must be supplied when the element is made.
    InlineCallback body;
    // The internal field carries just a name, with no help text, flags or default.
    static constexpr auto fields() { return std::tuple{internal_field<&InlineElem::body>("body")}; }
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// Pairs the two arguments as the InlineCallback. The routine type accepts any Content, so the
// compiler cannot notice a routine meant for a different element; the caller must match them.
Content inline_new(Content content, InlineLayoutRoutine routine);

}  // namespace quorel
