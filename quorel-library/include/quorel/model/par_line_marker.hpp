#pragma once
// Line numbering of paragraphs. `par.line` holds the settings (only set
// rules give them; no element of it is ever made). The marker paragraph
// layout attaches to every line of a paragraph whose
// lines are numbered: it carries the paragraph's line numbering settings,
// and its start tag in a line's frame says where the number belongs. Flow
// layout finds the markers in finished columns and numbers them with the
// line counter.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/query/counter.hpp"

namespace quorel {

// The margin line numbers go in; start and end follow the text direction.
enum class LineNumberMargin : uint8_t { Start = 0, Left = 1, Right = 2, End = 3 };
// When the line counter restarts: never, or on every page.
enum class LineNumberScope : uint8_t { Document = 0, Page = 1 };

// Line numbering's settings, in the scope of `par`.
struct ParLineElem {
    static constexpr ElementInfo info{"line", "Paragraph Line",
                                      "A paragraph line.\n\nThis element is exclusively used for "
                                      "line number configuration through set rules and cannot "
                                      "be placed.",
                                      "ParLine"};
    static constexpr bool internal = true;
    static constexpr std::array<std::string_view, 1> keywords{"line numbering"};
    static constexpr auto fields() {
        return std::tuple{
            style_field<std::optional<NumberingSpec>>(
                "numbering", "How to number each line.",
                [] { return std::optional<NumberingSpec>(); }),
            style_field<Smart<HAlignment>>("number-align",
                                           "The alignment of line numbers associated with each "
                                           "line.",
                                           [] { return Smart<HAlignment>::automatic(); }),
            style_field<LineNumberMargin>("number-margin",
                                          "The margin at which line numbers appear.",
                                          [] { return LineNumberMargin::Start; }),
            style_field<Smart<Length>>("number-clearance",
                                       "The distance between line numbers and text.",
                                       [] { return Smart<Length>::automatic(); }),
            style_field<LineNumberScope>("numbering-scope",
                                         "Controls when to reset line numbering.",
                                         [] { return LineNumberScope::Document; })};
    }
    static void debug(const Content& content, std::string& out);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

struct ParLineMarkerElem {
    static constexpr ElementInfo info{"par-line-marker", "Par Line Marker",
                                      "A marker for a numbered paragraph line.", "ParLineMarker"};
    static constexpr bool internal = true;
    NumberingSpec numbering;
    Smart<HAlignment> number_align;
    LineNumberMargin number_margin = LineNumberMargin::Start;
    Smart<Length> number_clearance;
    static constexpr auto fields() {
        return std::tuple{internal_field<&ParLineMarkerElem::numbering>("numbering"),
                          internal_field<&ParLineMarkerElem::number_align>("number_align"),
                          internal_field<&ParLineMarkerElem::number_margin>("number_margin"),
                          internal_field<&ParLineMarkerElem::number_clearance>("number_clearance")};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// `par.line.numbering` in force; none (the default) leaves lines unnumbered.
std::optional<NumberingSpec> style_get_par_line_numbering(const StyleChain& chain);
// Appends a `par.line.numbering` setting to `styles`.
void push_style_par_line_numbering(Styles& styles, std::optional<NumberingSpec> numbering);
// When line numbers restart: `par.line.numbering-scope` in force.
LineNumberScope par_line_numbering_scope(const StyleChain& chain);
// The marker for the lines of a paragraph under these styles: none when
// numbering is off, else the numbering with the other settings in force
// (auto alignment, the start margin and auto clearance where unset).
std::optional<Content> par_line_marker_in(const StyleChain& chain);

// The counter of the numbered lines: keyed by the marker element. Markers
// change it by nothing themselves; the numbers laid out beside them step it.
Counter par_line_counter();

}  // namespace quorel
