/*
 * Turns the requested top and bottom edges of text into two extents measured from the baseline,
 * the first upwards and the second downwards. An edge is either a length or a named metric, and
 * both are resolved at the font size. The bounds metric measures a glyph or a frame supplied by
 * the caller, and the two edges share one lookup of the glyph's box. Lengths that are not finite
 * become zero on the way out.
 */
#include "quorel/text/font/text_edges.hpp"

#include <cmath>
#include <optional>

#include "quorel/layout/frame.hpp"
#include "quorel/text/font/font.hpp"

namespace quorel {

namespace {

// Checks the product and not the factors, so an overflow in the multiplication also gives zero.
AbsoluteLength scaled(double em, AbsoluteLength size) {
    double raw = em * size.to_raw();
    return std::isfinite(raw) ? AbsoluteLength::raw(raw) : AbsoluteLength::zero();
}

AbsoluteLength finite(AbsoluteLength length) {
    return length.is_finite() ? length : AbsoluteLength::zero();
}

// The glyph's box, looked up at most once however many edges ask.
class BoundsLookup {
  public:
    // Keeps a reference to the font, so the lookup must not outlive it.
    BoundsLookup(const Font& font, uint16_t glyph) : font_(font), glyph_(glyph) {}
    const std::optional<GlyphBounds>& get() {
        // An empty box is a valid answer, for instance for a space, so a separate flag records
        // that the lookup has been made.
        if (!done_) {
            box_ = font_glyph_bounds(font_, glyph_);
            done_ = true;
        }
        return box_;
    }

  private:
    const Font& font_;
    uint16_t glyph_;
    bool done_ = false;
    std::optional<GlyphBounds> box_;
};

}  // namespace

std::pair<AbsoluteLength, AbsoluteLength> resolve_text_edges(const Font& font, const TopEdge& top,
                                                             const BottomEdge& bottom,
                                                             AbsoluteLength size,
                                                             const TextEdgeBounds& bounds) {
    const FaceMetrics& metrics = font.metrics();
    // The variant holds one alternative at a time, so at most one of glyph_box and frame is set.
    // With neither, or with a glyph that has no box, a bounds edge keeps its initial value.
    std::optional<BoundsLookup> glyph_box;
    if (const auto* glyph = std::get_if<uint16_t>(&bounds.of)) glyph_box.emplace(font, *glyph);
    const Frame* frame = nullptr;
    if (const auto* ref = std::get_if<std::reference_wrapper<const Frame>>(&bounds.of))
        frame = &ref->get();

    AbsoluteLength top_extent;
    if (const auto* length = std::get_if<Length>(&top.edge)) {
        top_extent = finite(length->at(size));
    } else {
        switch (std::get<TopEdgeMetric>(top.edge)) {
            case TopEdgeMetric::Ascender:
                top_extent = scaled(metrics.ascender, size);
                break;
            case TopEdgeMetric::CapHeight:
                top_extent = scaled(metrics.cap_height, size);
                break;
            case TopEdgeMetric::XHeight:
                top_extent = scaled(metrics.x_height, size);
                break;
            case TopEdgeMetric::Baseline:
                break;
            case TopEdgeMetric::Bounds:
                if (glyph_box) {
                    if (const auto& box = glyph_box->get())
                        top_extent = scaled(font.to_em(double(box->y_max)), size);
                } else if (frame) {
                    // A frame without a baseline counts as lying wholly above it, so its full
                    // height goes to the top. With height 12 and baseline 9 the top is 9 and the
                    // bottom 3.
                    top_extent = finite(frame->baseline().value_or(frame->height()));
                }
                break;
        }
    }

    AbsoluteLength bottom_extent;
    if (const auto* length = std::get_if<Length>(&bottom.edge)) {
        // Edges are given as positions, positive upwards, while this extent counts downwards,
        // hence the change of sign.
        bottom_extent = finite(-length->at(size));
    } else {
        switch (std::get<BottomEdgeMetric>(bottom.edge)) {
            case BottomEdgeMetric::Baseline:
                break;
            case BottomEdgeMetric::Descender:
                // A descender of -0.2 em at size 10 gives a bottom extent of 2.
                bottom_extent = -scaled(metrics.descender, size);
                break;
            case BottomEdgeMetric::Bounds:
                if (glyph_box) {
                    if (const auto& box = glyph_box->get())
                        bottom_extent = -scaled(font.to_em(double(box->y_min)), size);
                } else if (frame) {
                    bottom_extent =
                        finite(frame->height() - frame->baseline().value_or(frame->height()));
                }
                break;
        }
    }
    return {top_extent, bottom_extent};
}

}  // namespace quorel
