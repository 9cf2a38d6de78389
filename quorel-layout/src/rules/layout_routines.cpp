#include "quorel/layout/rules/layout_routines.hpp"

#include <cmath>
#include <cstdint>
#include <utility>

#include "../flow/fields.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/layout/pad_element.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/query/layout_function.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/math_length.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::layout {

namespace {

// A count as an unsigned integer: nothing for a negative or undefined one,
// the largest value for one beyond the range.
uint64_t saturating_count(double count) {
    if (!(count > 0)) return 0;
    if (count >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(count);
}

double or_zero(double value) {
    return std::isnan(value) ? 0.0 : value;
}

}  // namespace

DiagResult<Frame> layout_repeat(const Content& repeat, PassContext& engine, Locator locator,
                                StyleChain styles, LayoutRegion region) {
    TimingScope timing("layout_repeat", repeat.span().bits);
    using E = RepeatElem;
    const E& e = *content_as<E>(repeat);
    Frame piece = QTRY(
        layout_frame(engine, e.body, locator, styles, LayoutRegion{region.size, {false, false}}));

    AbsoluteLength width = region.size.width;
    if (!width.is_finite() || !piece.height().is_finite())
        return error_at_span(repeat.span(), SharedString("repeat with no size restrictions"));

    Frame frame = frame_new_soft({width, piece.height()});
    if (piece.baseline()) frame.set_baseline(piece.baseline());

    double gap =
        resolve_em_in_math(resolved_field<E, element_field_id<E>("gap")>(e, styles), styles)
            .to_raw();
    bool justify = resolved_field<E, element_field_id<E>("justify")>(e, styles);
    double piece_width = piece.width().to_raw();
    double total = or_zero(width.to_raw() + gap);
    double unit = or_zero(piece_width + gap);
    double count = std::floor(total / unit);
    double rest = std::fmod(total, unit);
    if (justify) gap += or_zero(rest / (count - 1.0));

    double offset = 0.0;
    if (!justify || count == 1.0) {
        switch (fields::flow_alignment(styles).x) {
            case FixedAlignment::Start:
                break;
            case FixedAlignment::Center:
                offset = rest / 2.0;
                break;
            case FixedAlignment::End:
                offset = rest;
                break;
        }
    }

    if (piece_width > 0) {
        uint64_t copies = std::min<uint64_t>(saturating_count(count), 1000);
        for (uint64_t i = 0; i < copies; ++i) {
            frame_push_frame(frame, Point{AbsoluteLength::raw(offset), AbsoluteLength::zero()},
                             piece);
            offset += piece_width + gap;
        }
    }
    return frame;
}

DiagResult<Fragment> layout_with_size_callback(const Content& layout, PassContext& engine,
                                               Locator locator, StyleChain styles,
                                               LayoutRegions regions) {
    const LayoutElem& e = *content_as<LayoutElem>(layout);
    Context context{content_location(layout), styles};
    Dictionary size = dictionary_new();
    dictionary_insert(size, SharedString("width"), Value(Length::from_abs(regions.size.width)));
    dictionary_insert(size, SharedString("height"), Value(Length::from_abs(regions.full)));
    SharedVector<ArgumentItem> items;
    items.push_back(ArgumentItem{std::nullopt, Value(std::move(size)), e.func.span, e.func.span});
    Value value = QTRY(call_function(e.func, engine, context,
                                     Arguments::from_items(e.func.span, std::move(items))));
    return layout_fragment(engine, display_value(std::move(value)), locator, styles, regions);
}

Content pad_and_align_cell(Content body, const Smart<SidesRel>& inset,
                           std::optional<Alignment> alignment) {
    auto zero = [](const std::optional<Relative>& side) { return !side || side->is_zero(); };
    if (!inset.is_auto()) {
        const SidesRel& sides = *inset.custom;
        if (!(zero(sides.left) && zero(sides.top) && zero(sides.right) && zero(sides.bottom))) {
            PadElem pad;
            pad.left.set(sides.left.value_or(Relative{}));
            pad.top.set(sides.top.value_or(Relative{}));
            pad.right.set(sides.right.value_or(Relative{}));
            pad.bottom.set(sides.bottom.value_or(Relative{}));
            pad.body = std::move(body);
            body = make_content(std::move(pad));
        }
    }
    if (alignment) body = content_with_styles(std::move(body), fields::align_styles(*alignment));
    return body;
}

}  // namespace quorel::layout
