// The decorations the decoration elements' show rules add: each element's
// fields made absolute under the styles in force (the records are in deco.cpp).
#include "quorel/text/deco.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/text/math_length.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

namespace {

// The em part at the font size in force, scaled for math.
AbsoluteLength absolute(const Length& length, const StyleChain& styles) {
    return resolve_em_in_math(length, styles);
}

// The stroke with its thickness and dash made absolute; unset parts stay unset.
Stroke absolute_stroke(const Stroke& stroke, const StyleChain& styles) {
    // Resolution gives plain absolute lengths; the rest of the function wraps them back into the
    // Stroke type that the line decorations store.
    AbsStroke resolved = resolve_stroke(stroke, styles);
    Stroke out;
    out.paint = std::move(resolved.paint);
    if (!resolved.thickness.is_auto())
        out.thickness = Smart<Length>::of(Length::from_abs(*resolved.thickness.custom));
    out.cap = resolved.cap;
    out.join = resolved.join;
    // Three cases: an auto dash stays unset, a custom value without a pattern is stored as an
    // explicit absence of dashes, and a pattern is copied entry by entry.
    if (!resolved.dash.is_auto()) {
        std::optional<DashPattern<Length>> dash;
        if (const auto& pattern = *resolved.dash.custom) {
            DashPattern<Length> lengths;
            lengths.array.reserve(pattern->array.size());
            for (const auto& entry : pattern->array) {
                // An entry is either a length or a marker for the line width. A marker stays a
                // marker, so the array 3pt, LineWidth remains 3pt, LineWidth.
                if (const auto* length = std::get_if<AbsoluteLength>(&entry))
                    lengths.array.emplace_back(Length::from_abs(*length));
                else
                    lengths.array.emplace_back(LineWidth{});
            }
            lengths.phase = Length::from_abs(pattern->phase);
            dash = std::move(lengths);
        }
        out.dash = Smart<std::optional<DashPattern<Length>>>::of(std::move(dash));
    }
    out.miter_limit = resolved.miter_limit;
    return out;
}

// An auto stroke becomes one with no parts set, so no default is chosen at this point.
Stroke line_stroke(const Smart<Stroke>& stroke, const StyleChain& styles) {
    if (stroke.is_auto()) return Stroke{};
    return absolute_stroke(*stroke.custom, styles);
}

// An empty result keeps auto apart from a given offset of zero.
std::optional<AbsoluteLength> line_offset(const Smart<Length>& offset, const StyleChain& styles) {
    if (offset.is_auto()) return std::nullopt;
    return absolute(*offset.custom, styles);
}

// Underline and overline read the same fields into their own line.
template <class Line, class E>
Decoration evading_line(const E& e, const StyleChain& styles) {
    // Line and E vary together: the caller pairs each element with its decoration, and both must
    // have the members used here. Lengths in em are resolved at this point, so a font size set
    // inside the body does not change them.
    Line line;
    line.stroke = line_stroke(resolved_field<E, element_field_id<E>("stroke")>(e, styles), styles);
    line.offset = line_offset(resolved_field<E, element_field_id<E>("offset")>(e, styles), styles);
    line.evade = resolved_field<E, element_field_id<E>("evade")>(e, styles);
    line.background = resolved_field<E, element_field_id<E>("background")>(e, styles);
    return Decoration{
        std::move(line),
        absolute(resolved_field<E, element_field_id<E>("extent")>(e, styles), styles)};
}

// Cannot go through evading_line, which also reads an evade field; the strike sets only stroke,
// offset, background and extent.
Decoration strike_line(const StrikeElem& e, const StyleChain& styles) {
    using E = StrikeElem;
    StrikethroughDecoration line;
    line.stroke = line_stroke(resolved_field<E, element_field_id<E>("stroke")>(e, styles), styles);
    line.offset = line_offset(resolved_field<E, element_field_id<E>("offset")>(e, styles), styles);
    line.background = resolved_field<E, element_field_id<E>("background")>(e, styles);
    return Decoration{
        std::move(line),
        absolute(resolved_field<E, element_field_id<E>("extent")>(e, styles), styles)};
}

// A side with a stroke, completed with the default stroke; unset and none
// draw nothing.
std::optional<FixedStroke> side_stroke(const std::optional<std::optional<Stroke>>& side,
                                       const StyleChain& styles) {
    // The outer optional is empty for an unset side and the inner one for none, so both are tested
    // before the double dereference.
    if (!side || !*side) return std::nullopt;
    return stroke_or_default(resolve_stroke(**side, styles));
}

// A given radius with its length made absolute, its ratio kept; zero otherwise.
Relative corner_radius(const std::optional<Relative>& corner, const StyleChain& styles) {
    if (!corner) return Relative::zero();
    // With a 10pt font outside math, 50% + 1em becomes 50% + 10pt; the ratio has to wait because
    // the size it refers to is not known here.
    return Relative{corner->ratio, Length::from_abs(absolute(corner->length, styles))};
}

Decoration highlight_line(const HighlightElem& e, const StyleChain& styles) {
    using E = HighlightElem;
    HighlightDecoration line;
    line.fill = resolved_field<E, element_field_id<E>("fill")>(e, styles);
    SidesStroke stroke = resolved_field<E, element_field_id<E>("stroke")>(e, styles);
    // The braces fill by position: left, top, right, bottom. Each side is resolved separately, so
    // one may have a stroke while another has nothing.
    line.stroke = {side_stroke(stroke.left, styles), side_stroke(stroke.top, styles),
                   side_stroke(stroke.right, styles), side_stroke(stroke.bottom, styles)};
    line.top_edge = resolved_field<E, element_field_id<E>("top-edge")>(e, styles);
    line.bottom_edge = resolved_field<E, element_field_id<E>("bottom-edge")>(e, styles);
    CornersRel radius = resolved_field<E, element_field_id<E>("radius")>(e, styles);
    // Again by position, clockwise from the top left corner.
    line.radius = {corner_radius(radius.top_left, styles), corner_radius(radius.top_right, styles),
                   corner_radius(radius.bottom_right, styles),
                   corner_radius(radius.bottom_left, styles)};
    return Decoration{
        std::move(line),
        absolute(resolved_field<E, element_field_id<E>("extent")>(e, styles), styles)};
}

}  // namespace

// Tries the four element types in turn, relying on the cast to give null for a type that does not
// match. Passing other content is a caller's mistake and throws.
Decoration element_decoration(const Content& element, const StyleChain& styles) {
    if (const auto* u = content_as<UnderlineElem>(element))
        return evading_line<UnderlineDecoration>(*u, styles);
    if (const auto* o = content_as<OverlineElem>(element))
        return evading_line<OverlineDecoration>(*o, styles);
    if (const auto* s = content_as<StrikeElem>(element)) return strike_line(*s, styles);
    if (const auto* h = content_as<HighlightElem>(element)) return highlight_line(*h, styles);
    throw InternalError("element_decoration: not a decoration element");
}

// Wraps the element's body in a style holding exactly one decoration. The decoration is worked out
// from the styles passed in, before the new style is attached to the body.
Content decorated_body(const Content& element, const StyleChain& styles) {
    Decoration decoration = element_decoration(element, styles);
    const Content* body = nullptr;
    // element_decoration has already thrown for any other element, so the last branch can rely on
    // a highlight and dereference the cast without a test.
    if (const auto* u = content_as<UnderlineElem>(element))
        body = &u->body;
    else if (const auto* o = content_as<OverlineElem>(element))
        body = &o->body;
    else if (const auto* s = content_as<StrikeElem>(element))
        body = &s->body;
    else
        body = &content_as<HighlightElem>(element)->body;
    auto items = SharedVector<Decoration>::with_capacity(1);
    items.push_back(std::move(decoration));
    Styles added;
    push_style_text_decorations(added, DecorationList{std::move(items)}, element.span());
    return content_with_styles(*body, std::move(added));
}

}  // namespace quorel
