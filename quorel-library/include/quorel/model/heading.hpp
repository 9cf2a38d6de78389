#pragma once
// The `heading` element: a section heading with a level, an optional
// numbering and a supplement; counted by the heading counter, listed by the
// outline, referable and bookmarked in exported files.
#include <optional>
#include <string_view>
#include <tuple>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/model/supplement.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/text/lang.hpp"

namespace quorel {

struct HeadingElem {
    static constexpr ElementInfo info{
        "heading", "Heading",
        "A section heading.\n\nWith headings, you can structure your document into sections. "
        "Each heading\nhas a level, which starts at one and is unbounded upwards.",
        "HeadingElem"};
    Settable<Smart<PositiveInt>> level;
    Settable<PositiveInt> depth;
    Settable<uint64_t> offset;
    Settable<std::optional<NumberingSpec>> numbering;
    Settable<SupplementValue> supplement;
    Settable<bool> outlined;
    Settable<Smart<bool>> bookmarked;
    Settable<Smart<Length>> hanging_indent;
    Content body;
    // The plain text of the displayed numbering, written by synthesis for
    // bookmark titles; no document can read it.
    Settable<SharedString> numbers;
    static constexpr auto fields() {
        return std::tuple{
            field<&HeadingElem::level>("level", "The absolute nesting depth of the heading.",
                                       field_flag::settable,
                                       [] { return Smart<PositiveInt>::automatic(); }),
            field<&HeadingElem::depth>("depth", "The relative nesting depth of the heading.",
                                       field_flag::settable, [] { return PositiveInt{1}; }),
            field<&HeadingElem::offset>("offset", "The starting offset of each heading's level.",
                                        field_flag::settable, [] { return uint64_t{0}; }),
            field<&HeadingElem::numbering>("numbering", "How to number the heading.",
                                           field_flag::settable,
                                           [] { return std::optional<NumberingSpec>(); }),
            field<&HeadingElem::supplement>("supplement", "A supplement for the heading.",
                                            field_flag::settable,
                                            [] { return SupplementValue::automatic(); }),
            field<&HeadingElem::outlined>("outlined", "Whether the heading appears in the outline.",
                                          field_flag::settable, [] { return true; }),
            field<&HeadingElem::bookmarked>("bookmarked", "Whether the heading is a PDF bookmark.",
                                            field_flag::settable,
                                            [] { return Smart<bool>::automatic(); }),
            field<&HeadingElem::hanging_indent>(
                "hanging-indent", "The indent of all but the first line of a heading.",
                field_flag::settable, [] { return Smart<Length>::automatic(); }),
            field<&HeadingElem::body>("body", "The heading's title.",
                                      field_flag::positional | field_flag::required),
            internal_field<&HeadingElem::numbers>("numbers")};
    }
    static SharedString local_name(std::string_view lang, std::optional<std::string_view> region);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The level every consumer means: `level` when it is an integer, else
// `offset` + `depth`, each from the element, else the chain, else its
// default.
uint64_t heading_resolved_level(const HeadingElem& heading, const StyleChain& styles);

// `numbering` and `hanging-indent` as the show rule reads them: the
// heading's own, else the chain's, else the default.
std::optional<NumberingSpec> heading_numbering_in(const HeadingElem& heading,
                                                  const StyleChain& styles);
Smart<Length> heading_hanging_indent_in(const HeadingElem& heading, const StyleChain& styles);

// Bold text scaled by level (1.4, 1.2, then 1 em) in a sticky block whose
// spacing (1.8 em above for level 1, else 1.44 em; 0.75 em below) is given in
// the heading's own scaled em.
Styles heading_show_set(const Content& content, const StyleChain& styles);

// A numbered heading steps the heading counter at its level; an unnumbered
// one changes nothing.
std::optional<CounterUpdate> heading_counter_update(const Content& content);

// Fills the supplement (a function gets the heading as it was), the
// displayed numbers (dropped when they cannot be displayed or the heading
// has no location) and the resolved level.
DiagResult<void> synthesize_heading(Content& content, PassContext& engine,
                                    const StyleChain& styles);

// The level-1 heading that titles an outline or a bibliography, with its
// span: the given title, the localized `term` for auto, nothing for none.
std::optional<Content> title_heading(const Smart<std::optional<Content>>& title,
                                     std::string_view term, const Lang& lang,
                                     const std::optional<Region>& region, NodeSpan span);

// Whether exported files get a bookmark: `bookmarked`, or `outlined` for auto.
bool heading_bookmarked(const HeadingElem& heading, const StyleChain& styles);
// The numbers, a space and the body's plain text; the body's alone without
// numbers.
SharedString heading_bookmark_title(const HeadingElem& heading);

}  // namespace quorel
