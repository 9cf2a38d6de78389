#pragma once
// The style reads behind a frame's modifiers.
#include <optional>

#include "quorel/foundations/styles.hpp"
#include "quorel/layout/shapes/decoration.hpp"
#include "quorel/model/link_target.hpp"

namespace quorel::layout {

// The innermost link destination in force; none outside links.
std::optional<LinkTarget> style_get_link_current(StyleChain styles);

// The link destination and the hide flag (false when never set).
FrameModifierSet link_hide_modifiers_from_styles(StyleChain styles);

}  // namespace quorel::layout
