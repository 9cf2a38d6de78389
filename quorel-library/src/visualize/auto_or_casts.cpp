/*
 * Converts loosely typed values into the typed settings of visual elements, many of which may also
 * be auto. The casts that handle auto themselves work in three steps: return the automatic state,
 * reject types the inner cast is not meant to see, then move the value into that cast and wrap its
 * result. Rejecting here rather than inside lets the error list auto among the accepted inputs.
 * Errors from the inner cast pass through QTRY unchanged.
 */
#include "quorel/visualize/auto_or_casts.hpp"

#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

namespace {

template <class T>
HintedMessageResult<Smart<Axes<T>>> cast_auto_pair(Value value) {
    if (value.is<AutoValue>()) return Smart<Axes<T>>::automatic();
    // Only the outer type is checked here; the length and the items of the array are left to
    // cast_axes_pair.
    if (!value.is<Array>())
        return std::unexpected(
            describe_cast_error(accepted_types({NativeTypeId::array, NativeTypeId::auto_}), value));
    return Smart<Axes<T>>::of(QTRY(cast_axes_pair<T>(std::move(value))));
}

}  // namespace

HintedMessageResult<Axes<Length>> cast_length_pair(Value value) {
    return cast_axes_pair<Length>(std::move(value));
}
HintedMessageResult<Axes<Ratio>> cast_ratio_pair(Value value) {
    return cast_axes_pair<Ratio>(std::move(value));
}
HintedMessageResult<Smart<Axes<Length>>> cast_auto_size_pair(Value value) {
    return cast_auto_pair<Length>(std::move(value));
}
HintedMessageResult<Smart<Axes<Ratio>>> cast_auto_ratio_pair(Value value) {
    return cast_auto_pair<Ratio>(std::move(value));
}

HintedMessageResult<std::optional<Paint>> cast_optional_paint(Value value) {
    return Castable<std::optional<Paint>>::cast_from_value(std::move(value));
}

HintedMessageResult<Smart<std::optional<Paint>>> cast_auto_optional_paint(Value value) {
    return Castable<Smart<std::optional<Paint>>>::cast_from_value(std::move(value));
}

HintedMessageResult<Smart<OutlineIndent>> cast_auto_outline_indent(Value value) {
    if (value.is<AutoValue>()) return Smart<OutlineIndent>::automatic();
    // Six types pass, but the message below groups them: a plain length or ratio falls under
    // relative, and a symbol or type under function. Keep both lists in step when adding a type.
    const bool accepted = value.is<Length>() || value.is<Ratio>() || value.is<Relative>() ||
                          value.is<Function>() || value.is<Symbol>() || value.is<Type>();
    if (!accepted)
        return std::unexpected(describe_cast_error(
            accepted_types({NativeTypeId::relative, NativeTypeId::function, NativeTypeId::auto_}),
            value));
    return Smart<OutlineIndent>::of(QTRY(cast_outline_indent(std::move(value))));
}

HintedMessageResult<Smart<SidesStroke>> cast_auto_sides_of_strokes(Value value) {
    if (value.is<AutoValue>()) return Smart<SidesStroke>::automatic();
    // None goes on to the inner cast, so it stays distinct from auto, which has already returned.
    const bool accepted = value.is<NoneValue>() || value.is<Length>() || is_paint_value(value) ||
                          value.is<Dictionary>() || value_stroke(value) != nullptr;
    if (!accepted)
        return std::unexpected(describe_cast_error(
            union_of_accepted_inputs(sides_stroke_input_info(),
                                     AcceptedInput::of_type(NativeTypeId::auto_)),
            value));
    return Smart<SidesStroke>::of(QTRY(cast_sides_of_strokes(std::move(value))));
}

HintedMessageResult<Smart<SidesRel>> cast_auto_sides_of_relative(Value value) {
    if (value.is<AutoValue>()) return Smart<SidesRel>::automatic();
    // A dictionary passes whatever its keys; cast_sides_of_relative judges them.
    const bool accepted =
        value.is<Length>() || value.is<Ratio>() || value.is<Relative>() || value.is<Dictionary>();
    if (!accepted)
        return std::unexpected(describe_cast_error(
            accepted_types({NativeTypeId::relative, NativeTypeId::dictionary, NativeTypeId::auto_}),
            value));
    return Smart<SidesRel>::of(QTRY(cast_sides_of_relative(std::move(value))));
}

}  // namespace quorel
