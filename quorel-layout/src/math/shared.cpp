/*
 * Supplies the style changes, font lists and numbering default that the parts of an equation are
 * laid out with. The style functions return only the properties that change, for the caller to
 * chain onto the styles it passed in. Fractions step down one size at a time, while scripts jump
 * straight to a script size, and the lower part of each pair is also cramped.
 */
#include "quorel/layout/math/shared.hpp"

#include <array>
#include <string_view>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/math/style.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/text/text_values.hpp"

namespace quorel::layout {

namespace {

// ScriptScript is the floor, so nested fractions stop shrinking there.
MathSize one_size_smaller(MathSize size) {
    switch (size) {
        case MathSize::Display:
            return MathSize::Text;
        case MathSize::Text:
            return MathSize::Script;
        case MathSize::Script:
        case MathSize::ScriptScript:
            return MathSize::ScriptScript;
    }
    return MathSize::ScriptScript;
}

// Relies on the order of MathSize, where Display and Text are the sizes not below Text. Display
// goes directly to Script, unlike in one_size_smaller.
MathSize script_size(MathSize size) {
    return size >= MathSize::Text ? MathSize::Script : MathSize::ScriptScript;
}

// The value 1 switches the OpenType feature on.
Styles feature_styles(std::string_view tag) {
    Styles styles;
    push_style_text_features(styles,
                             FontFeatures{SharedVector<FontFeature>{{font_feature_tag(tag), 1}}});
    return styles;
}

}  // namespace

Styles numerator_styles(const StyleChain& styles) {
    Styles out;
    push_style_equation_math_size(out, one_size_smaller(style_get_equation_math_size(styles)));
    return out;
}

// Same size as the numerator; only the cramped flag differs.
Styles denominator_styles(const StyleChain& styles) {
    Styles out = numerator_styles(styles);
    push_style_equation_math_cramped(out, true);
    return out;
}

// Does not touch the cramped flag, so a superscript inherits it from its surroundings.
Styles superscript_styles(const StyleChain& styles) {
    Styles out;
    push_style_equation_math_size(out, script_size(style_get_equation_math_size(styles)));
    return out;
}

Styles subscript_styles(const StyleChain& styles) {
    Styles out = superscript_styles(styles);
    push_style_equation_math_cramped(out, true);
    return out;
}

Styles dotless_styles() {
    return feature_styles("dtls");
}

Styles flattened_accent_styles() {
    return feature_styles("flac");
}

std::span<const FontFamily> math_fallback_families() {
    // Built on first use and kept for the life of the program, which is what makes returning a
    // span into it valid.
    static const SharedVector<FontFamily> families = [] {
        static constexpr std::array<std::string_view, 6> names{
            "new computer modern math", "libertinus serif",  "twitter color emoji",
            "noto color emoji",         "apple color emoji", "segoe ui emoji"};
        return font_families_from_names(names);
    }();
    return {families.data(), families.size()};
}

// The chosen families come first, so the fallbacks rank behind them. With fallback turned off, the
// chosen ones are the whole list.
SharedVector<FontFamily> math_font_families(const StyleChain& styles) {
    SharedVector<FontFamily> out;
    for (const FontFamily& family : text_font_in(styles).families) out.push_back(family);
    if (text_fallback_in(styles)) {
        for (const FontFamily& family : math_fallback_families()) out.push_back(family);
    }
    return out;
}

EquationNumberAlignment equation_number_align_in(const EquationElem& equation,
                                                 const StyleChain& styles) {
    // A value set on the element itself wins over the styles. A styled value that cannot be
    // converted falls through to the default at the end.
    if (const EquationNumberAlignment* own = equation.number_align.get_if()) return *own;
    const ElementRecord& record = EquationElem::record();
    // The styles hold what the field's cast accepted.
    if (std::optional<FieldId> id = element_field_id(record, "number-align")) {
        if (std::optional<Value> value = element_field_from_styles(record, *id, styles)) {
            if (std::optional<Alignment> alignment = alignment_of(*value)) {
                if (auto number = to_equation_number_alignment(*alignment)) return *number;
            }
        }
    }
    return EquationNumberAlignment{OuterHAlignment::End, VAlignment::Horizon};
}

}  // namespace quorel::layout
