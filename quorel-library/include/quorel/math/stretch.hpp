/*
 * Declares an element that pairs a glyph with a target size and lists both in a field table. A
 * size left unset stays distinct from one that was given, which is what lets stretch_size move on
 * from the element to the set rules. Only when neither has a size does the default apply.
 */
#pragma once
// `stretch`: a glyph grown to a given size.
#include <tuple>

#include "quorel/foundations/element.hpp"
#include "quorel/layout/rel.hpp"

namespace quorel {

struct StretchElem {
    static constexpr ElementInfo info{
        "stretch", "Stretch",
        "Stretches a glyph.\n\nThis function can also be used to automatically stretch the base "
        "of an attachment, so that it fits the top and bottom attachments.\n\nNote that only "
        "some glyphs can be stretched, and which ones can depend on the math font being used. "
        "However, most math fonts are the same in this regard.",
        "StretchElem"};
    Content body;
    // Settable but not positional, so a call names it, as in size: 150%, while the body is given
    // by position.
    Settable<Relative> size;
    static constexpr auto fields() {
        return std::tuple{
            field<&StretchElem::body>("body", "The glyph to stretch.",
                                      field_flag::positional | field_flag::required),
            field<&StretchElem::size>(
                "size",
                "The size to stretch to, relative to the maximum size of the glyph and its "
                "attachments.",
                field_flag::settable, [] { return Relative::one(); })};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The size under `styles`: the element's own, else the innermost set rule's,
// else 100%.
Relative stretch_size(const StretchElem& stretch, const StyleChain& styles);

}  // namespace quorel
