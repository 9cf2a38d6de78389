#include "quorel/layout/inline/box.hpp"

#include "quorel/text/font/font.hpp"
#include "quorel/text/font/shaping_request.hpp"
#include "quorel/text/fonts/font_book.hpp"
#include "quorel/text/fonts/font_family.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel::layout {

void shift_inline_frame(PassContext& engine, Frame& frame, const StyleChain& styles) {
    const AbsoluteLength size = text_size_in(styles);
    const AbsoluteLength baseline = text_baseline_in(styles).at(size);
    const std::optional<ShiftSettings> shift = text_shift_in(styles);
    if (!shift) {
        frame_translate(frame, Point{AbsoluteLength::zero(), baseline});
        return;
    }
    const bool super = shift->kind == ShiftKind::Super;
    std::optional<ScriptMetrics> metrics;
    if (engine.host) {
        const FontBook& book = engine.host->font_book();
        const FaceVariant variant = variant_from_styles(styles);
        for (const FontFamily& family : text_font_in(styles).families) {
            auto id = font_book_select_family(book, font_family_name(family), variant);
            if (!id) continue;
            std::optional<Font> font = engine.host->font(*id);
            if (!font) continue;
            metrics = super ? font->metrics().superscript : font->metrics().subscript;
            break;
        }
    }
    if (!metrics)
        metrics = super ? ScriptMetrics{0.6, 0.6, 0, 0.5} : ScriptMetrics{0.6, 0.6, 0, -0.2};
    const double dy_em = shift->shift ? *shift->shift : metrics->vertical_offset;
    const AbsoluteLength dy = EmLength::from(dy_em).at(size);
    const AbsoluteLength dx = EmLength::from(metrics->horizontal_offset).at(size);
    frame_translate(frame, Point{dx, baseline - dy});
}

}  // namespace quorel::layout
