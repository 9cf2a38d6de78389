// Strokes and dash patterns at the current text size.
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

namespace {

constexpr FieldId kTextSize = element_field_id<TextElem>("size");

// The em part at the text size, asked for only for a non-zero em part; a
// non-finite product counts as zero, and so does a NaN sum.
template <class FontSize>
AbsoluteLength resolve_length(const Length& length, const FontSize& font_size) {
    // A length of 1pt + 0.5em at a 10pt text size gives 1 + 5 = 6pt. The comparison of sum with
    // itself is true only for NaN.
    double sum = length.to_absolute(font_size).abs.to_raw();
    return AbsoluteLength::raw(sum != sum ? 0.0 : sum);
}

template <class FontSize>
std::optional<DashPattern<AbsoluteLength>> resolve_dash(
    const std::optional<DashPattern<Length>>& pattern, const FontSize& font_size) {
    if (!pattern) return std::nullopt;
    DashPattern<AbsoluteLength> out;
    out.array.reserve(pattern->array.size());
    for (const auto& entry : pattern->array) {
        // The other kind of entry passes through as a bare LineWidth marker, so the array keeps
        // its order and count and the thickness need not be known here.
        if (const auto* length = std::get_if<Length>(&entry))
            out.array.emplace_back(resolve_length(*length, font_size));
        else
            out.array.emplace_back(LineWidth{});
    }
    out.phase = resolve_length(pattern->phase, font_size);
    return out;
}

// Only the thickness and the dash contain lengths, so only they are converted; the rest is copied.
// An auto thickness or dash is skipped and stays as a fresh AbsStroke has it, which also avoids
// reading an absent custom value.
template <class FontSize>
AbsStroke resolve(const Stroke& stroke, const FontSize& font_size) {
    AbsStroke out;
    out.paint = stroke.paint;
    if (!stroke.thickness.is_auto())
        out.thickness =
            Smart<AbsoluteLength>::of(resolve_length(*stroke.thickness.custom, font_size));
    out.cap = stroke.cap;
    out.join = stroke.join;
    if (!stroke.dash.is_auto())
        out.dash = Smart<std::optional<DashPattern<AbsoluteLength>>>::of(
            resolve_dash(*stroke.dash.custom, font_size));
    out.miter_limit = stroke.miter_limit;
    return out;
}

}  // namespace

// The lambda postpones the style lookup until an em part needs it. It captures the chain by
// reference, which is fine because it is used only during this call.
std::optional<DashPattern<AbsoluteLength>> resolve_dash_pattern(
    const std::optional<DashPattern<Length>>& pattern, const StyleChain& styles) {
    return resolve_dash(pattern, [&] { return style_get<TextElem, kTextSize>(styles).abs; });
}

AbsStroke resolve_stroke(const Stroke& stroke, const StyleChain& styles) {
    return resolve(stroke, [&] { return style_get<TextElem, kTextSize>(styles).abs; });
}

// For callers that already know the text size: it runs the same conversion with no style chain
// involved.
AbsStroke resolve_stroke_at(const Stroke& stroke, AbsoluteLength font_size) {
    return resolve(stroke, [=] { return font_size; });
}

}  // namespace quorel
