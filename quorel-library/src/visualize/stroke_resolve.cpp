// Strokes and dash patterns at the current text size.
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

namespace {

constexpr FieldId kTextSize = element_field_id<TextElem>("size");

// The em part at the text size, looked up only for a non-zero em part; a
// non-finite product counts as zero, and so does a NaN sum.
AbsoluteLength resolve_length(const Length& length, const StyleChain& styles) {
    double sum = length.to_absolute([&] {
                           return style_get<TextElem, kTextSize>(styles).abs;
                       }).abs.to_raw();
    return AbsoluteLength::raw(sum != sum ? 0.0 : sum);
}

}  // namespace

std::optional<DashPattern<AbsoluteLength>> resolve_dash_pattern(
    const std::optional<DashPattern<Length>>& pattern, const StyleChain& styles) {
    if (!pattern) return std::nullopt;
    DashPattern<AbsoluteLength> out;
    out.array.reserve(pattern->array.size());
    for (const auto& entry : pattern->array) {
        if (const auto* length = std::get_if<Length>(&entry))
            out.array.emplace_back(resolve_length(*length, styles));
        else
            out.array.emplace_back(LineWidth{});
    }
    out.phase = resolve_length(pattern->phase, styles);
    return out;
}

AbsStroke resolve_stroke(const Stroke& stroke, const StyleChain& styles) {
    AbsStroke out;
    out.paint = stroke.paint;
    if (!stroke.thickness.is_auto())
        out.thickness = Smart<AbsoluteLength>::of(resolve_length(*stroke.thickness.custom, styles));
    out.cap = stroke.cap;
    out.join = stroke.join;
    if (!stroke.dash.is_auto())
        out.dash = Smart<std::optional<DashPattern<AbsoluteLength>>>::of(
            resolve_dash_pattern(*stroke.dash.custom, styles));
    out.miter_limit = stroke.miter_limit;
    return out;
}

}  // namespace quorel
