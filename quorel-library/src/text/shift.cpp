// Subscripts, superscripts and their script shift.
#include "quorel/text/shift.hpp"

#include <cmath>
#include <utility>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/math_length.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(SubElem)
QUOREL_DEFINE_ELEMENT(SuperElem)

namespace {

// Realization gives every shown script a location, for tagging.
const void* tagged(CapabilityId id) {
    return id == capability::tag_bearing ? &marker_capability : nullptr;
}

// The length in em of the text size: its absolute part over the size (zero
// when that is not finite) plus its em part.
double in_em(const Length& length, double size_raw) {
    // With 3 raw units at size 12 plus 0.5 em, the result is 0.25 + 0.5 = 0.75. A zero size makes
    // the quotient infinite or NaN, which leaves only the em part.
    double quotient = length.abs.to_raw() / size_raw;
    if (!std::isfinite(quotient)) quotient = 0.0;
    return quotient + length.em.get();
}

template <class E>
ShiftSettings read_settings(const E& e, const StyleChain& styles, ShiftKind kind) {
    // Both script elements name these three fields alike, so one template can resolve them from
    // the element and the styles.
    return script_shift_settings(styles,
                                 resolved_field<E, element_field_id<E>("typographic")>(e, styles),
                                 resolved_field<E, element_field_id<E>("baseline")>(e, styles),
                                 resolved_field<E, element_field_id<E>("size")>(e, styles), kind);
}

}  // namespace

const void* SubElem::capability(CapabilityId id) {
    return tagged(id);
}
const void* SuperElem::capability(CapabilityId id) {
    return tagged(id);
}

ShiftSettings script_shift_settings(const StyleChain& styles, bool typographic,
                                    const Smart<Length>& baseline, const Smart<Length>& size,
                                    ShiftKind kind) {
    ShiftSettings out;
    out.typographic = typographic;
    out.kind = kind;
    // With both on auto, shift and size keep their defaults and the font size is not looked up. If
    // just one is auto, only that one keeps its default.
    if (baseline.is_auto() && size.is_auto()) return out;
    double size_raw = math_font_size_in(styles).to_raw();
    if (!baseline.is_auto()) {
        double b = in_em(*baseline.custom, size_raw);
        // The sign flips because a baseline and a shift count in opposite directions: a baseline
        // of 0.2 em is stored as a shift of -0.2. NaN becomes -0.0, the same value that a zero
        // baseline gives.
        out.shift = std::isnan(b) ? -0.0 : -b;
    }
    if (!size.is_auto()) {
        double z = in_em(*size.custom, size_raw);
        out.size = std::isnan(z) ? 0.0 : z;
    }
    return out;
}

// Lengths are converted with the styles passed in, so an absolute baseline is measured against the
// font size around the body, not one set inside it.
Content apply_shift_settings(const StyleChain& styles, Content body, bool typographic,
                             const Smart<Length>& baseline, const Smart<Length>& size,
                             ShiftKind kind) {
    Styles added;
    push_style_text_shift(added, script_shift_settings(styles, typographic, baseline, size, kind));
    return content_with_styles(std::move(body), std::move(added));
}

ShiftSettings element_shift_settings(const Content& element, const StyleChain& styles) {
    if (const auto* sub = content_as<SubElem>(element))
        return read_settings(*sub, styles, ShiftKind::Sub);
    if (const auto* super = content_as<SuperElem>(element))
        return read_settings(*super, styles, ShiftKind::Super);
    throw InternalError("element_shift_settings: not a sub or super element");
}

Content shifted_body(const Content& element, const StyleChain& styles) {
    // This call throws for anything but a sub or super element, and the body lookup below relies
    // on that when it dereferences the cast without a test.
    ShiftSettings settings = element_shift_settings(element, styles);
    const Content& body = content_is<SubElem>(element) ? content_as<SubElem>(element)->body
                                                       : content_as<SuperElem>(element)->body;
    Styles added;
    // The element's span travels with the style, unlike in apply_shift_settings, which has no
    // element to take one from.
    push_style_text_shift(added, std::move(settings), element.span());
    return content_with_styles(body, std::move(added));
}

}  // namespace quorel
