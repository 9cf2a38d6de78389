#pragma once
// `hide`: content that layout still measures but that is not drawn. Its show
// rule styles the body with the internal flag `hidden`.
#include <tuple>

#include "quorel/foundations/element.hpp"

namespace quorel {

struct HideElem {
    static constexpr ElementInfo info{"hide", "Hide", "Hides content without affecting layout.",
                                      "HideElem"};
    Content body;
    static constexpr auto fields() {
        return std::tuple{field<&HideElem::body>("body", "The content to hide.",
                                                 field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The style property that hides a body, past the field table.
inline constexpr FieldId hide_hidden_field = 1;

}  // namespace quorel
