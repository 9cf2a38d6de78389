/*
 * Describes the `align` element as data: a settable two-axis alignment and a required body, which
 * fields() lists as member pointers with their names, texts, flags and defaults.
 */
#pragma once
// `align`: block-level alignment of content; `set align(..)` gives the
// alignment that block layouters read, folded per axis.
#include <tuple>

#include "quorel/foundations/element.hpp"
#include "quorel/layout/align.hpp"

namespace quorel {

struct AlignElem {
    static constexpr ElementInfo info{"align", "Align",
                                      "Aligns content horizontally and vertically.", "AlignElem"};
    // The default covers both axes (Start, Top). A value such as `horizon` covers one: its x() is
    // empty, so the horizontal part must come from elsewhere.
    Settable<Alignment> alignment;
    Content body;
    static constexpr auto fields() {
        return std::tuple{field<&AlignElem::alignment>(
                              "alignment", "The [alignment] along both axes.",
                              field_flag::positional | field_flag::settable,
                              [] { return Alignment::both(HAlignment::Start, VAlignment::Top); }),
                          field<&AlignElem::body>("body", "The content to align.",
                                                  field_flag::positional | field_flag::required)};
    }
    static const ElementRecord& record();
};

}  // namespace quorel
