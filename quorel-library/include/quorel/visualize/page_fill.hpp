#pragma once
// The background paint the exporters give a laid-out page. The page's fill
// is automatic, explicitly none, or a paint.
#include <optional>

#include "quorel/foundations/castable.hpp"
#include "quorel/visualize/paint.hpp"

namespace quorel {

class Hasher128;

using PageFill = Smart<std::optional<Paint>>;

// For export keys: whether the fill is automatic, then whether it is a
// paint, and the paint.
void hash_page_fill(Hasher128& h, const PageFill& fill);

// Automatic is solid white; none is no background. A gradient or tiling
// shares the page's record.
std::optional<Paint> page_fill_for_svg(const PageFill& fill);
// Automatic and none are both no background: a PDF page is transparent.
std::optional<Paint> page_fill_for_pdf(const PageFill& fill);

}  // namespace quorel
