#include "quorel/visualize/page_fill.hpp"

namespace quorel {

std::optional<Paint> page_fill_for_svg(const PageFill& fill) {
    if (fill.is_auto()) return Paint(Color::luma(1.0f, 1.0f));
    return *fill.custom;
}

std::optional<Paint> page_fill_for_pdf(const PageFill& fill) {
    if (fill.is_auto()) return std::nullopt;
    return *fill.custom;
}

}  // namespace quorel
