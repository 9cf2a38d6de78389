/*
 * Turns the text groups open around a run into one flat set of resolved attributes. The conversion
 * walk's top stack entry supplies both the group list and a one-slot cache; a miss walks the
 * groups from the innermost outwards and fills the slot. Super and sub elements go through a
 * metric calculation that is also callable by itself, while decorations share a small record so
 * that a clash can be noticed. Errors found on the way are collected in the tree state and do not
 * stop the resolution.
 */
#include "tags/tree/text_attrs.hpp"

#include <cmath>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/shift.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "tags/reads.hpp"
#include "util.hpp"

namespace quorel::pdf::tags {

namespace {

// Fractions of the font size, used where the font supplies no script metrics.
constexpr ScriptMetrics kSubscript{0.6, 0.6, 0.0, -0.2};
constexpr ScriptMetrics kSuperscript{0.6, 0.6, 0.0, 0.5};

float raw_to_pt(double raw) {
    // 127 raw units make one point, so 1270 raw gives 10.
    return float(raw / 127.0);
}

// The element's own value, else the field's default (auto).
template <class E>
Smart<Length> own_smart(const Content& element, Settable<Smart<Length>> E::*member) {
    const E* fields = content_as<E>(element);
    if (!fields) return Smart<Length>::automatic();
    const Smart<Length>* value = (fields->*member).get_if();
    return value ? *value : Smart<Length>::automatic();
}

// A custom baseline is negated because the result counts upwards; the metrics' vertical offset
// already does. With an offset of 0.5 and a 10 pt font, an automatic baseline gives a shift of 5.
template <class E>
ScriptShift shift_of(const Content& element, AbsoluteLength size, const ScriptMetrics& metrics) {
    // Keeps an infinite or NaN product of the metrics out of the result by making it zero.
    auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    const Smart<Length> baseline = own_smart(element, &E::baseline);
    double shift = baseline.custom ? -baseline.custom->at(size).to_raw()
                                   : finite(metrics.vertical_offset * size.to_raw());
    if (std::isnan(shift)) shift = -0.0;
    const Smart<Length> script = own_smart(element, &E::size);
    const double script_size =
        script.custom ? script.custom->at(size).to_raw() : finite(metrics.height * size.to_raw());
    return {raw_to_pt(shift), raw_to_pt(script_size)};
}

// An unset field gives the default fill, but a field set to none gives no fill at all.
std::optional<Paint> highlight_fill(const Content& element) {
    const HighlightElem* fields = content_as<HighlightElem>(element);
    const std::optional<Paint>* value = fields ? fields->fill.get_if() : nullptr;
    return value ? *value : std::optional<Paint>(default_highlight_fill());
}

TextAttrColor color_of(const std::optional<Rgb8>& rgb, uint8_t none_tag) {
    if (!rgb) return TextAttrColor{none_tag};
    return TextAttrColor{1, rgb->r, rgb->g, rgb->b};
}

// Lives for one resolution, across its calls to add_decoration.
struct Decoration {
    std::optional<NodeSpan> first;  // the recorded decoration's element
    std::optional<Diagnostic> error;
};

// The first call fills the output, so the innermost decoration wins; later calls can only raise
// the error.
void add_decoration(ResolvedTextAttrs& out, Decoration& decoration, PdfValidator validator,
                    AbsoluteLength font_size, const Content& element, uint8_t type) {
    if (!decoration.first) {
        decoration.first = element.span();
        out.decoration_type = type;
        out.decoration_state = 0;
        out.decoration_color = TextAttrColor{0};
        const Smart<Stroke> stroke = decoration_stroke(element);
        if (!stroke.custom) return;
        if (stroke.custom->thickness.custom) {
            out.decoration_state = 1;
            out.decoration_thickness =
                raw_to_pt(stroke.custom->thickness.custom->at(font_size).to_raw());
        }
        if (stroke.custom->paint.custom)
            out.decoration_color = color_of(paint_rgb8(*stroke.custom->paint.custom), 0);
        return;
    }
    // Nesting the same type, such as an underline in an underline, is accepted. Only the first
    // clash is kept, reported at the innermost decoration's element.
    if (!decoration.error && type != out.decoration_type && validator == PdfValidator::PdfUa1) {
        decoration.error =
            hinted_diagnostic(std::string(pdf_validator_name(validator)) +
                                  " error: cannot combine underline, overline, or strike",
                              {}, *decoration.first);
    }
}

// Covers just what varies between runs under one stack entry. The entry's group list is not
// hashed, so a change to that list must clear the cached attributes.
Hash128 attrs_key(const TextRun& run) {
    Hasher128 hasher;
    hash(hasher, run.font);
    hasher.write_f64(run.size.to_raw());
    return hasher.finish128();
}

}  // namespace

ScriptShift script_shift(const Content& element, AbsoluteLength font_size,
                         const std::optional<ScriptMetrics>& font_metrics) {
    if (content_as<SuperElem>(element))
        return shift_of<SuperElem>(element, font_size, font_metrics.value_or(kSuperscript));
    // An element that is neither type also lands here and gets the automatic subscript values.
    return shift_of<SubElem>(element, font_size, font_metrics.value_or(kSubscript));
}

ResolvedTextAttrs resolve_text_attributes(TreeState& state, PdfValidator validator,
                                          const TextRun& run) {
    if (state.stack.empty()) throw_internal_error("the tag nesting stack is empty");
    TagStackEntry& entry = state.stack.back();
    // Most runs lie inside no text element: their attributes are the unset
    // ones, with nothing to look up or cache.
    if (entry.text_attrs.empty()) return ResolvedTextAttrs{};
    const Hash128 key = attrs_key(run);
    // A hit skips the walk, so a decoration error is not collected again for the same font and
    // size.
    if (entry.cached_attrs && entry.cached_attrs->key == key) return entry.cached_attrs->attrs;

    ResolvedTextAttrs out;
    Decoration decoration;
    // The list is stored outermost first; going backwards lets each guard below keep the innermost
    // value.
    for (auto it = entry.text_attrs.rbegin(); it != entry.text_attrs.rend(); ++it) {
        const auto* group = state.groups.groups.get(it->first).kind.as<GroupKind::TextAttr>();
        const Content* element = group && group->element ? &*group->element : nullptr;
        switch (it->second) {
            case TextAttr::Strong:
                out.strong = 1;
                break;
            case TextAttr::Emph:
                out.emph = 1;
                break;
            case TextAttr::Super:
            case TextAttr::Sub: {
                // Marker 2 means a shift is already recorded: a super inside a sub keeps the
                // super's shift, and the two are not added up.
                if (out.baseline_marker == 2 || !element) break;
                const FaceMetrics& metrics = run.font.metrics();
                const ScriptShift shift = script_shift(
                    *element, run.size,
                    it->second == TextAttr::Super ? metrics.superscript : metrics.subscript);
                out.baseline_marker = 2;
                out.baseline_shift = shift.shift;
                out.script_size = shift.size;
                break;
            }
            case TextAttr::Highlight: {
                // Tag 2 means no highlight has been met yet. An inner highlight without a fill
                // writes tag 0, which still hides an outer one.
                if (out.background.tag != 2 || !element) break;
                const std::optional<Paint> fill = highlight_fill(*element);
                out.background = fill ? color_of(paint_rgb8(*fill), 0) : TextAttrColor{0};
                break;
            }
            case TextAttr::Underline:
            case TextAttr::Overline:
            case TextAttr::Strike:
                if (!element) break;
                // The type is the distance from Underline in the enum, so Underline gives 0 and
                // reordering the enumerators would change the numbers.
                add_decoration(out, decoration, validator, run.size, *element,
                               uint8_t(uint64_t(it->second) - uint64_t(TextAttr::Underline)));
                break;
        }
    }
    if (decoration.error) state.collected_errors.push_back(std::move(*decoration.error));
    entry.cached_attrs = TagStackEntry::CachedAttrs{key, out};
    return out;
}

}  // namespace quorel::pdf::tags
