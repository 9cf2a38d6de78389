/*
 * Declares four element types that pair plain data members with a compile-time table giving each
 * member its name, its help text, its flags and, for settable fields, a function producing the
 * default. Showing an element goes through decorated_body, which styles the body with the
 * Decoration that element_decoration builds from the fields and the style chain. Nested elements
 * therefore add up in one list instead of replacing each other. Underline and overline share one
 * table template, while strike and highlight spell out their own because their fields differ.
 */
#pragma once
// The decoration elements: lines under, over and through text, and a
// highlight behind it. Showing one styles its body with one more
// `Decoration` in the decoration list of `text`, which text layout draws.
#include <tuple>

#include "quorel/foundations/element.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/text/decoration.hpp"
#include "quorel/text/text_values.hpp"
#include "quorel/visualize/paint.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

namespace deco_detail {

// The fields underline and overline share, in table order.
template <class E>
constexpr auto line_fields(std::string_view body_docs) {
    // E must have all six members under exactly these names, since each entry takes a member
    // pointer such as &E::evade and a type lacking one does not compile. Defaults are lambdas, so
    // a value is built only when a default is asked for. The body entry has none because the field
    // is required.
    return std::tuple{
        field<&E::stroke>("stroke",
                          "How to stroke the line; auto takes the text's fill and the font's "
                          "line thickness.",
                          field_flag::settable, [] { return Smart<Stroke>::automatic(); }),
        field<&E::offset>("offset",
                          "The position of the line relative to the baseline; auto reads it "
                          "from the font.",
                          field_flag::settable, [] { return Smart<Length>::automatic(); }),
        field<&E::extent>("extent",
                          "The amount by which the line extends beyond the content at both "
                          "ends (inwards if negative).",
                          field_flag::settable, [] { return Length::zero(); }),
        field<&E::evade>("evade",
                         "Whether the line skips the places where it would cross "
                         "glyphs.",
                         field_flag::settable, [] { return true; }),
        field<&E::background>("background", "Whether the line is drawn behind the content.",
                              field_flag::settable, [] { return false; }),
        field<&E::body>("body", body_docs, field_flag::positional | field_flag::required)};
}

}  // namespace deco_detail

// Takes its whole field table from line_fields, so a change there changes overline as well. Its
// values end up in an UnderlineDecoration, except extent, which the enclosing Decoration holds.
struct UnderlineElem {
    static constexpr ElementInfo info{"underline", "Underline", "Underlines text.",
                                      "UnderlineElem"};
    // Two layers with different meanings: Settable covers whether this element was given a value
    // at all, Smart whether that value is auto. An explicit auto is thus a value of its own, not
    // the same as leaving the field out.
    Settable<Smart<Stroke>> stroke;
    Settable<Smart<Length>> offset;
    // May depend on the text size: 0.1em becomes 1pt where the text in force is 10pt. A negative
    // value makes the line shorter than the content.
    Settable<Length> extent;
    Settable<bool> evade;
    Settable<bool> background;
    Content body;
    static constexpr auto fields() {
        return deco_detail::line_fields<UnderlineElem>("The content to underline.");
    }
    // The result is untyped, so the id alone tells the caller which type to cast it to.
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// Has the same fields and defaults as underline but stays a separate type, because it maps to its
// own alternative of DecorationLine, OverlineDecoration.
struct OverlineElem {
    static constexpr ElementInfo info{"overline", "Overline", "Adds a line over text.",
                                      "OverlineElem"};
    Settable<Smart<Stroke>> stroke;
    Settable<Smart<Length>> offset;
    Settable<Length> extent;
    Settable<bool> evade;
    Settable<bool> background;
    Content body;
    static constexpr auto fields() {
        return deco_detail::line_fields<OverlineElem>("The content to add a line over.");
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// Has no evade field, and neither does StrikethroughDecoration.
struct StrikeElem {
    static constexpr ElementInfo info{"strike", "Strikethrough", "Strikes through text.",
                                      "StrikeElem"};
    Settable<Smart<Stroke>> stroke;
    Settable<Smart<Length>> offset;
    Settable<Length> extent;
    Settable<bool> background;
    Content body;
    static constexpr auto fields() {
        // Written out instead of using line_fields, which would need an evade member. The
        // remaining entries keep the names, order and defaults of that table, so a change to a
        // shared default has to be made in both places.
        return std::tuple{
            field<&StrikeElem::stroke>("stroke",
                                       "How to stroke the line; auto takes the text's fill and "
                                       "the font's line thickness.",
                                       field_flag::settable,
                                       [] { return Smart<Stroke>::automatic(); }),
            field<&StrikeElem::offset>("offset",
                                       "The position of the line relative to the baseline; auto "
                                       "reads it from the font.",
                                       field_flag::settable,
                                       [] { return Smart<Length>::automatic(); }),
            field<&StrikeElem::extent>("extent",
                                       "The amount by which the line extends beyond the content "
                                       "at both ends (inwards if negative).",
                                       field_flag::settable, [] { return Length::zero(); }),
            field<&StrikeElem::background>("background",
                                           "Whether the line is drawn behind the content.",
                                           field_flag::settable, [] { return false; }),
            field<&StrikeElem::body>("body", "The content to strike through.",
                                     field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// rgb(255, 253, 17) with alpha 161.
Paint default_highlight_fill();

// Unlike the three lines, this has no offset, evade or background; its vertical reach comes from
// the two edges.
struct HighlightElem {
    static constexpr ElementInfo info{"highlight", "Highlight",
                                      "Highlights text with a background color.", "HighlightElem"};
    // Three cases are kept apart: not set gives the default fill, none draws no fill, and a paint
    // is used as given.
    Settable<std::optional<Paint>> fill;
    Settable<SidesStroke> stroke;
    // The Ascender and Descender defaults in the table below also stand as member initializers in
    // HighlightDecoration, so keep the two in step.
    Settable<TopEdge> top_edge;
    Settable<BottomEdge> bottom_edge;
    Settable<Length> extent;
    Settable<CornersRel> radius;
    Content body;
    static constexpr auto fields() {
        // The names in the table are the public ones and may differ from the members, as
        // "top-edge" does from top_edge. The fill default is wrapped in an optional explicitly, so
        // that it holds a paint and does not read as none.
        return std::tuple{
            field<&HighlightElem::fill>(
                "fill", "The background paint; none draws no fill.", field_flag::settable,
                [] { return std::optional<Paint>(default_highlight_fill()); }),
            field<&HighlightElem::stroke>("stroke", "The border, per side as for rectangles.",
                                          field_flag::settable, [] { return SidesStroke{}; }),
            field<&HighlightElem::top_edge>("top-edge", "The top end of the background rectangle.",
                                            field_flag::settable,
                                            [] { return TopEdge{TopEdgeMetric::Ascender}; }),
            field<&HighlightElem::bottom_edge>(
                "bottom-edge", "The bottom end of the background rectangle.", field_flag::settable,
                [] { return BottomEdge{BottomEdgeMetric::Descender}; }),
            field<&HighlightElem::extent>(
                "extent",
                "The amount by which the background extends to the sides beyond the "
                "content (inwards if negative).",
                field_flag::settable, [] { return Length::zero(); }),
            field<&HighlightElem::radius>("radius",
                                          "The corner radii, per corner as for rectangles.",
                                          field_flag::settable, [] { return CornersRel{}; }),
            field<&HighlightElem::body>("body", "The content to highlight.",
                                        field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The decoration an underline, overline, strike or highlight adds, from its
// own fields and the chain: an auto stroke becomes a stroke with no part
// set, an auto offset stays unset, and every length is made absolute at the
// text size in force. A highlight's sides with a stroke are completed with
// the default stroke, its corners without a radius become zero. Another
// element kind is an internal error.
Decoration element_decoration(const Content& element, const StyleChain& styles);

// The element's body styled with its decoration added to the decoration
// list of `text`: what showing a decoration element produces.
Content decorated_body(const Content& element, const StyleChain& styles);

}  // namespace quorel
