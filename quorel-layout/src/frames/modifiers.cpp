#include "quorel/layout/frames/modifiers.hpp"

#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/hide_element.hpp"
#include "quorel/model/markup_elements.hpp"

namespace quorel::layout {

std::optional<LinkTarget> style_get_link_current(StyleChain styles) {
    return style_get_typed<std::optional<LinkTarget>>(styles, LinkElem::record(),
                                                      link_current_field, std::nullopt);
}

FrameModifierSet link_hide_modifiers_from_styles(StyleChain styles) {
    return {style_get_link_current(styles),
            style_get_typed<bool>(styles, HideElem::record(), hide_hidden_field, false)};
}

}  // namespace quorel::layout
