#pragma once
// The style reads behind a frame's modifiers, and the wrapper that lays
// content out and then applies them around what it made.
#include <optional>
#include <type_traits>

#include "quorel/foundations/styles.hpp"
#include "quorel/layout/shapes/decoration.hpp"
#include "quorel/model/link_target.hpp"

namespace quorel::layout {

// The innermost link destination in force; none outside links.
std::optional<LinkTarget> style_get_link_current(StyleChain styles);

// The link destination and the hide flag (false when never set).
FrameModifierSet link_hide_modifiers_from_styles(StyleChain styles);

// One style list that clears the link destination, so that layouts inside
// a linked frame do not link again.
const Styles& link_cleared_styles();

// Runs `layout` (styles → DiagResult of a Frame or a Fragment) and applies
// the link and hiding of `styles` to each frame it made; inside, no link
// destination is in force. Its errors come back unchanged.
template <class Layout>
auto layout_with_modifiers(StyleChain styles, Layout&& layout) -> decltype(layout(styles)) {
    const FrameModifierSet modifiers = link_hide_modifiers_from_styles(styles);
    auto result = modifiers.dest ? layout(styles.chain(link_cleared_styles())) : layout(styles);
    if (!result || (!modifiers.dest && !modifiers.hidden)) return result;
    if constexpr (std::is_same_v<std::decay_t<decltype(*result)>, Frame>) {
        apply_frame_modifiers(*result, modifiers, std::nullopt);
    } else {
        for (std::size_t i = 0; i < result->size(); ++i)
            apply_frame_modifiers((*result)[i], modifiers, std::nullopt);
    }
    return result;
}

}  // namespace quorel::layout
