#pragma once
// The marker paragraph layout attaches to every line of a paragraph whose
// lines are numbered: it carries the paragraph's line numbering settings,
// and its start tag in a line's frame says where the number belongs. Flow
// layout finds the markers in finished columns and numbers them with the
// line counter.
#include <cstdint>
#include <tuple>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/query/counter.hpp"

namespace quorel {

// The margin line numbers go in; start and end follow the text direction.
enum class LineNumberMargin : uint8_t { Start = 0, Left = 1, Right = 2, End = 3 };
// When the line counter restarts: never, or on every page.
enum class LineNumberScope : uint8_t { Document = 0, Page = 1 };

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

// The counter of the numbered lines: keyed by the marker element. Markers
// change it by nothing themselves; the numbers laid out beside them step it.
Counter par_line_counter();

}  // namespace quorel
