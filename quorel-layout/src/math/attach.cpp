// Scripts on the right of a base: the superscript raised and the subscript
// lowered by the font's script constants, clear of the base and of each
// other. Pre-scripts and limits are not laid out yet.
#include <algorithm>

#include "context.hpp"
#include "quorel/layout/math/shared.hpp"
#include "quorel/layout/math/size.hpp"
#include "quorel/math/attach.hpp"
#include "quorel/math/style.hpp"
#include "quorel/text/font/math_constants.hpp"

namespace quorel::layout {

namespace {

const Content* attachment(const Settable<std::optional<Content>>& field) {
    if (!field.is_set() || !field.get().has_value()) return nullptr;
    return &*field.get();
}

}  // namespace

MathStep layout_math_attach(const Content& element, MathContext& ctx, StyleChain styles) {
    const AttachElem& e = *content_as<AttachElem>(element);
    const Content* t = attachment(e.t);
    const Content* b = attachment(e.b);
    const Content* tr = attachment(e.tr);
    const Content* br = attachment(e.br);
    if (attachment(e.tl) || attachment(e.bl) || (t && tr) || (b && br))
        return error_at_span(element.span(),
                             SharedString("this math element cannot be laid out yet"));
    const Content* top = t ? t : tr;
    const Content* bottom = b ? b : br;

    MathFragment base = math_run_to_fragment(QTRY(math_collect_run(ctx, e.base, styles)), styles);
    std::optional<MathFragment> sup;
    std::optional<MathFragment> sub;
    const Styles sup_styles = superscript_styles(styles);
    const Styles sub_styles = subscript_styles(styles);
    if (top) {
        const StyleChain chain = styles.chain(sup_styles);
        sup = math_run_to_fragment(QTRY(math_collect_run(ctx, *top, chain)), chain);
    }
    if (bottom) {
        const StyleChain chain = styles.chain(sub_styles);
        sub = math_run_to_fragment(QTRY(math_collect_run(ctx, *bottom, chain)), chain);
    }

    const MathConstants& c = math_constants(ctx.font());
    auto em = [&](double v) { return scale_for_math_size(AbsoluteLength(), EmLength::from(v), styles); };
    const bool cramped = style_get_equation_math_cramped(styles);
    const AbsoluteLength base_ascent = base.ascent();
    const AbsoluteLength base_descent = base.descent();
    AbsoluteLength shift_up;
    AbsoluteLength shift_down;
    if (sup) {
        shift_up = std::max({em(cramped ? c.superscript_shift_up_cramped : c.superscript_shift_up),
                             base_ascent - em(c.superscript_baseline_drop_max),
                             sup->descent() + em(c.superscript_bottom_min)});
    }
    if (sub) {
        shift_down = std::max({em(c.subscript_shift_down),
                               base_descent + em(c.subscript_baseline_drop_min),
                               sub->ascent() - em(c.subscript_top_max)});
    }
    if (sup && sub) {
        // Keep the gap between the two scripts.
        const AbsoluteLength gap = (shift_up - sup->descent()) - (sub->ascent() - shift_down);
        const AbsoluteLength need = em(c.sub_superscript_gap_min);
        if (gap < need) shift_down += need - gap;
    }

    const AbsoluteLength italic = base.italics_correction();
    const AbsoluteLength sup_x = base.width();
    const AbsoluteLength sub_x = base.width() - italic;
    AbsoluteLength ascent = base_ascent;
    AbsoluteLength descent = base_descent;
    AbsoluteLength width = base.width();
    if (sup) {
        ascent = std::max(ascent, shift_up + sup->ascent());
        descent = std::max(descent, sup->descent() - shift_up);
        width = std::max(width, sup_x + sup->width());
    }
    if (sub) {
        ascent = std::max(ascent, sub->ascent() - shift_down);
        descent = std::max(descent, shift_down + sub->descent());
        width = std::max(width, sub_x + sub->width());
    }
    if (sup || sub) width += em(c.space_after_script);

    const MathClass math_class = base.math_class();
    Frame frame = frame_new_soft({width, ascent + descent});
    frame.set_baseline(ascent);
    const AbsoluteLength base_y = ascent - base_ascent;
    frame_push_frame(frame, Point{AbsoluteLength(), base_y}, math_fragment_into_frame(std::move(base)));
    if (sup) {
        const AbsoluteLength y = ascent - shift_up - sup->ascent();
        frame_push_frame(frame, Point{sup_x, y}, math_fragment_into_frame(std::move(*sup)));
    }
    if (sub) {
        const AbsoluteLength y = ascent + shift_down - sub->ascent();
        frame_push_frame(frame, Point{sub_x, y}, math_fragment_into_frame(std::move(*sub)));
    }
    MathFrameFragment fragment = frame_fragment_new(styles, std::move(frame));
    fragment.math_class = math_class;
    ctx.push(std::move(fragment));
    return std::monostate{};
}

}  // namespace quorel::layout
