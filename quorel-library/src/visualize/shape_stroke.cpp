/*
 * Casts stroke, height and vertex arguments to typed forms and back, and settles which stroke a
 * shape is drawn with. A StrokeOption is auto, none or a given stroke, and these three states last
 * through the cast and the fold until select_shape_stroke reduces them to a fixed stroke or
 * nothing. A line's stroke has no such states and is resolved directly.
 */
#include "quorel/visualize/shape_stroke.hpp"

#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/style_fold.hpp"

namespace quorel {

AcceptedInput stroke_option_input() {
    return Castable<StrokeOption>::input();
}

HintedMessageResult<StrokeOption> cast_stroke_option(Value value) {
    return Castable<StrokeOption>::cast_from_value(std::move(value));
}

Value stroke_option_into_value(const StrokeOption& stroke) {
    // Auto must be ruled out before `custom` is read. Behind it sits a second optional, whose
    // empty state means none.
    if (stroke.is_auto()) return Value(AutoValue{});
    if (!*stroke.custom) return Value(NoneValue{});
    return stroke_into_value(**stroke.custom);
}

Value auto_or_sides_of_strokes_into_value(const Smart<SidesStroke>& stroke) {
    if (stroke.is_auto()) return Value(AutoValue{});
    return sides_stroke_into_value(*stroke.custom);
}

HintedMessageResult<SizeSpec> cast_shape_height(Value value) {
    if (value.is<AutoValue>()) return SizeSpec::automatic();
    if (const Fraction* fr = value.get_if<Fraction>()) return SizeSpec::fr(*fr);
    // A bare length or ratio is accepted too and widened to a relative length.
    if (value.is<Length>() || value.is<Ratio>() || value.is<Relative>())
        return SizeSpec::rel(QTRY(cast_relative_length(std::move(value))));
    return std::unexpected(describe_cast_error(
        accepted_types({NativeTypeId::auto_, NativeTypeId::relative, NativeTypeId::fraction}),
        value));
}

Value shape_height_into_value(const SizeSpec& height) {
    if (const Relative* rel = height.as_rel()) return Value(*rel);
    if (const Fraction* fr = height.as_fr()) return Value(*fr);
    // What is neither relative nor a fraction is the automatic height.
    return Value(AutoValue{});
}

DiagResult<std::vector<Axes<Relative>>> collect_polygon_vertices(Arguments& args) {
    return take_all_positional<Castable<Axes<Relative>>>(args);
}

Array polygon_vertices_to_values(std::span<const Axes<Relative>> vertices) {
    auto items = SharedVector<Value>::with_capacity(vertices.size());
    for (const Axes<Relative>& vertex : vertices)
        items.push_back(Castable<Axes<Relative>>::into_value(vertex));
    return Array::from_items(std::move(items));
}

DiagResult<OutlineArgs> read_outline_args(Arguments& args) {
    OutlineArgs out;
    out.fill = QTRY(take_named<Castable<std::optional<Paint>>>(args, "fill"));
    out.fill_rule = QTRY(take_named<Castable<FillRuleMode>>(args, "fill-rule"));
    out.stroke = QTRY(take_named<Castable<StrokeOption>>(args, "stroke"));
    return out;
}

StrokeOption fold_shape_stroke(StrokeOption inner, StrokeOption outer) {
    return StyleFold<StrokeOption>::fold(std::move(inner), std::move(outer));
}

std::optional<FixedStroke> select_shape_stroke(const StrokeOption& setting, bool has_fill,
                                               const StyleChain& styles) {
    // Auto depends on the fill: a filled shape gets no stroke, and an unfilled one gets the
    // default stroke so that something shows. An explicit none gives no stroke in either case.
    if (setting.is_auto()) {
        if (has_fill) return std::nullopt;
        return FixedStroke{};
    }
    if (!*setting.custom) return std::nullopt;
    return stroke_or_default(resolve_stroke(**setting.custom, styles));
}

FixedStroke line_fixed_stroke(const Stroke& stroke, const StyleChain& styles) {
    // There is no empty result here, in contrast to select_shape_stroke.
    return stroke_or_default(resolve_stroke(stroke, styles));
}

}  // namespace quorel
