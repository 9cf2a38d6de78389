#pragma once
// Subscripts and superscripts: elements whose showing restyles their body
// with the script shift of `text`, which text shaping honours.
#include <string_view>
#include <tuple>

#include "quorel/foundations/element.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/text/text_hidden_values.hpp"

namespace quorel {

namespace shift_detail {

// The fields sub and super share, in table order.
template <class E>
constexpr auto script_fields(std::string_view typographic_docs, std::string_view baseline_docs,
                             std::string_view size_docs, std::string_view body_docs) {
    return std::tuple{
        field<&E::typographic>("typographic", typographic_docs, field_flag::settable,
                               [] { return true; }),
        field<&E::baseline>("baseline", baseline_docs, field_flag::settable,
                            [] { return Smart<Length>::automatic(); }),
        field<&E::size>("size", size_docs, field_flag::settable,
                        [] { return Smart<Length>::automatic(); }),
        field<&E::body>("body", body_docs, field_flag::positional | field_flag::required)};
}

}  // namespace shift_detail

struct SubElem {
    static constexpr ElementInfo info{"sub", "Subscript", "Renders text in subscript.", "SubElem"};
    Settable<bool> typographic;
    Settable<Smart<Length>> baseline;
    Settable<Smart<Length>> size;
    Content body;
    static constexpr auto fields() {
        return shift_detail::script_fields<SubElem>(
            "Whether to use subscript glyphs from the font if available.",
            "The downward baseline shift for synthesized subscripts.",
            "The font size for synthesized subscripts.", "The text to display in subscript.");
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

struct SuperElem {
    static constexpr ElementInfo info{"super", "Superscript", "Renders text in superscript.",
                                      "SuperElem"};
    Settable<bool> typographic;
    Settable<Smart<Length>> baseline;
    Settable<Smart<Length>> size;
    Content body;
    static constexpr auto fields() {
        return shift_detail::script_fields<SuperElem>(
            "Whether to use superscript glyphs from the font if available.",
            "The downward baseline shift for synthesized superscripts.",
            "The font size for synthesized superscripts.", "The text to display in superscript.");
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The script shift of the given settings at the text size in force: the
// baseline and size in em of that size (an absolute part over a zero or
// non-finite size counts as zero), the shift the negated baseline; auto
// leaves them unset.
ShiftSettings script_shift_settings(const StyleChain& styles, bool typographic,
                                    const Smart<Length>& baseline, const Smart<Length>& size,
                                    ShiftKind kind);

// The body styled with those settings.
Content apply_shift_settings(const StyleChain& styles, Content body, bool typographic,
                             const Smart<Length>& baseline, const Smart<Length>& size,
                             ShiftKind kind);

// The settings of a `sub` or `super` element, its fields read through the
// chain; another element kind is an internal error.
ShiftSettings element_shift_settings(const Content& element, const StyleChain& styles);

// What showing a `sub` or `super` element produces: its body styled with
// its shift settings.
Content shifted_body(const Content& element, const StyleChain& styles);

}  // namespace quorel
