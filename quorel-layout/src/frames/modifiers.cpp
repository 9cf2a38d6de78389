/*
 * Reads the link target and the hidden flag that apply to a frame out of a style chain, and
 * supplies a style set that stores an empty link target. Reader and style set use the same element
 * and field, and must agree on the value type too.
 */
#include "quorel/layout/frames/modifiers.hpp"

#include <string>
#include <utility>

#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/hide_element.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel::layout {

std::optional<LinkTarget> style_get_link_current(StyleChain styles) {
    return style_get_typed<std::optional<LinkTarget>>(styles, LinkElem::record(),
                                                      link_current_field, std::nullopt);
}

FrameModifierSet link_hide_modifiers_from_styles(StyleChain styles) {
    return {style_get_link_current(styles),
            style_get_typed<bool>(styles, HideElem::record(), hide_hidden_field, false)};
}

namespace {

// What a link's show rule would store; reads compare only the type.
struct LinkCurrentOps {
    // Hashes only whether a target is present, so two different targets would hash alike. That is
    // enough here, where the one value stored is empty.
    static void hash(Hasher128& h, const std::optional<LinkTarget>& v) {
        h.write_bool(v.has_value());
    }
    static void debug(std::string& out, const std::optional<LinkTarget>& v) {
        out += v ? "Some(..)" : "None";
    }
};

}  // namespace

// Built on the first call and shared by reference afterwards, so callers get the same object for
// the life of the process.
const Styles& link_cleared_styles() {
    static const Styles styles = [] {
        Styles out;
        StyleProperty link;
        link.element = &LinkElem::record();
        link.field = link_current_field;
        link.value = StyleValueBox::make<std::optional<LinkTarget>, LinkCurrentOps>(std::nullopt);
        out.entries.push_back(StyleEntry(std::move(link)));
        return out;
    }();
    return styles;
}

}  // namespace quorel::layout
