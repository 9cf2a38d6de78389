#include "quorel/visualize/shape_stroke.hpp"

#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/array.hpp"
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
    if (stroke.is_auto()) return Value(AutoValue{});
    if (!*stroke.custom) return Value(NoneValue{});
    return stroke_into_value(**stroke.custom);
}

DiagResult<std::vector<Axes<Relative>>> collect_polygon_vertices(Arguments& args) {
    return take_all_positional<Castable<Axes<Relative>>>(args);
}

Array polygon_vertices_to_values(const std::vector<Axes<Relative>>& vertices) {
    auto items = SharedVector<Value>::with_capacity(vertices.size());
    for (const Axes<Relative>& vertex : vertices)
        items.push_back(Castable<Axes<Relative>>::into_value(vertex));
    return Array::from_items(std::move(items));
}

StrokeOption fold_shape_stroke(StrokeOption inner, StrokeOption outer) {
    return StyleFold<StrokeOption>::fold(std::move(inner), std::move(outer));
}

std::optional<FixedStroke> select_shape_stroke(const StrokeOption& setting, bool has_fill,
                                               const StyleChain& styles) {
    if (setting.is_auto()) {
        if (has_fill) return std::nullopt;
        return FixedStroke{};
    }
    if (!*setting.custom) return std::nullopt;
    return stroke_or_default(resolve_stroke(**setting.custom, styles));
}

FixedStroke line_fixed_stroke(const Stroke& stroke, const StyleChain& styles) {
    return stroke_or_default(resolve_stroke(stroke, styles));
}

}  // namespace quorel
