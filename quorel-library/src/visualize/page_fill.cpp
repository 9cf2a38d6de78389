#include "quorel/visualize/page_fill.hpp"

#include "quorel/utils/hasher128.hpp"

namespace quorel {

// The same bytes as the page's `fill` field in a style hash.
void hash_page_fill(Hasher128& h, const PageFill& fill) {
    h.write_u64(fill.is_auto() ? 0 : 1);
    if (fill.is_auto()) return;
    h.write_u64(*fill.custom ? 1 : 0);
    if (*fill.custom) hash_paint(**fill.custom, h);
}

std::optional<Paint> page_fill_for_svg(const PageFill& fill) {
    if (fill.is_auto()) return Paint(Color::luma(1.0f, 1.0f));
    return *fill.custom;
}

std::optional<Paint> page_fill_for_pdf(const PageFill& fill) {
    if (fill.is_auto()) return std::nullopt;
    return *fill.custom;
}

}  // namespace quorel
