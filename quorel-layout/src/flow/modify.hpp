#pragma once
// Layouts with the frame modifiers (link, hiding) of their styles taken out
// and applied to what they made, so that they apply once, around the whole
// result.
#include <type_traits>

#include "fields.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/frames/modifiers.hpp"
#include "quorel/layout/shapes/decoration.hpp"

namespace quorel::layout {

template <class Layout>
auto layout_and_modify(StyleChain styles, Layout&& layout) -> decltype(layout(styles)) {
    FrameModifierSet modifiers = link_hide_modifiers_from_styles(styles);
    if (!modifiers.dest && !modifiers.hidden) return layout(styles);
    StyleChain cleared = styles.chain(fields::modifiers_cleared_styles());
    auto result = layout(cleared);
    if (!result) return result;
    if constexpr (std::is_same_v<std::decay_t<decltype(*result)>, Frame>) {
        apply_frame_modifiers(*result, modifiers, std::nullopt);
    } else {
        for (std::size_t i = 0; i < result->size(); ++i)
            apply_frame_modifiers((*result)[i], modifiers, std::nullopt);
    }
    return result;
}

}  // namespace quorel::layout
