/*
 * Answers small questions about content elements, strokes and paints for the tagger. Most field
 * readers go through own_flag, own_text or own_stroke, which check the element's type and then
 * whether the field holds a value, and give false, none or null otherwise. A reader can therefore
 * be handed an element of another type. For cell borders, cell_border_strokes turns the shared
 * strokes into fixed ones, and cell_border_colors takes sides of that form.
 */
#include "tags/reads.hpp"

#include <utility>
#include <vector>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/quote.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/raw/raw.hpp"
#include "quorel/visualize/color.hpp"
#include "quorel/visualize/image/image_elem.hpp"

namespace quorel::pdf::tags {

namespace {

// The fields read here default to false, none and auto; those need no
// building, so a missing value is answered directly.
template <class E, class T>
bool own_flag(const Content& content, Settable<T> E::*member) {
    const E* fields = content_as<E>(content);
    if (!fields) return false;
    const T* value = (fields->*member).get_if();
    return value && *value;
}

template <class E>
std::optional<std::string> own_text(const Content& content,
                                    Settable<std::optional<SharedString>> E::*member) {
    const E* fields = content_as<E>(content);
    if (!fields) return std::nullopt;
    const std::optional<SharedString>* value = (fields->*member).get_if();
    // Two empty cases meet here: a field that was not set, and one set explicitly to none.
    if (!value || !*value) return std::nullopt;
    return (*value)->str();
}

template <class E>
const Smart<Stroke>* own_stroke(const Content& content) {
    const E* fields = content_as<E>(content);
    // The pointer leads into the content's own field, so it must not outlive the content;
    // decoration_stroke copies the value before returning it.
    return fields ? fields->stroke.get_if() : nullptr;
}

}  // namespace

bool raw_block(const Content& raw) {
    return own_flag(raw, &RawElem::block);
}
bool quote_block(const Content& quote) {
    return own_flag(quote, &QuoteElem::block);
}
bool equation_block(const Content& equation) {
    return own_flag(equation, &EquationElem::block);
}
bool place_float(const Content& place) {
    return own_flag(place, &PlaceElem::float_);
}
bool cell_is_repeated(const Content& cell) {
    // Content of the other cell type answers false, so a table cell and a grid cell can both be
    // asked without checking the type first.
    return own_flag(cell, &TableCell::is_repeated) || own_flag(cell, &GridCell::is_repeated);
}

std::optional<std::string> equation_alt(const Content& equation) {
    return own_text(equation, &EquationElem::alt);
}
std::optional<std::string> image_alt(const Content& image) {
    return own_text(image, &ImageElem::alt);
}
std::optional<std::string> figure_alt(const Content& figure) {
    return own_text(figure, &FigureElem::alt);
}

std::optional<std::string> link_alt(const Content& link_marker) {
    const LinkMarkerElem* fields = content_as<LinkMarkerElem>(link_marker);
    const SharedString* alt = fields ? fields->alt.get_if() : nullptr;
    if (!alt) return std::nullopt;
    return alt->str();
}

std::optional<std::string> table_summary(const Content& table) {
    const TableElem* fields = content_as<TableElem>(table);
    const SharedString* summary = fields ? fields->summary.get_if() : nullptr;
    if (!summary) return std::nullopt;
    return summary->str();
}

Smart<Stroke> decoration_stroke(const Content& decoration) {
    // A null result means either another element type or an unset stroke. An underline without a
    // set stroke thus falls through the other two lookups, which do not match it, and ends as
    // automatic.
    const Smart<Stroke>* stroke = own_stroke<UnderlineElem>(decoration);
    if (!stroke) stroke = own_stroke<OverlineElem>(decoration);
    if (!stroke) stroke = own_stroke<StrikeElem>(decoration);
    return stroke ? *stroke : Smart<Stroke>::automatic();
}

bool contains_context(const Content& content) {
    // Content nests as deep as a document likes: an explicit stack.
    std::vector<Value> pending;
    pending.emplace_back(content);
    while (!pending.empty()) {
        // The value is moved out before the pop destroys its place. Holding it locally also keeps
        // the array below valid while the pushes make the stack reallocate.
        Value value = std::move(pending.back());
        pending.pop_back();
        if (const Content* inner = value.get_if<Content>()) {
            if (content_is<ContextElem>(*inner)) return true;
            ContentFieldList fields = content_fields(*inner);
            // Reversed, so the fields are searched in their order.
            for (auto it = fields.rbegin(); it != fields.rend(); ++it)
                pending.push_back(std::move(it->second));
        } else if (const Array* array = value.get_if<Array>()) {
            const SharedVector<Value>& items = array->items();
            // Counting down with the test before the decrement handles an empty array without
            // wrapping. Items x, y, z are pushed as z, y, x, so x is searched first.
            for (std::size_t i = items.size(); i-- > 0;) pending.push_back(items.begin()[i]);
        }
    }
    return false;
}

std::optional<Rgb8> paint_rgb8(const Paint& paint) {
    const Color* color = std::get_if<Color>(&paint);
    if (!color) return std::nullopt;
    // Red sits in the lowest byte and the top byte, alpha, is dropped: 0x80FF8000 gives r 0x00, g
    // 0x80 and b 0xFF.
    const uint32_t packed = color_to_rgba8(color_to_rgb(*color));
    return Rgb8{uint8_t(packed & 0xFF), uint8_t((packed >> 8) & 0xFF),
                uint8_t((packed >> 16) & 0xFF)};
}

Sides<std::optional<FixedStroke>> cell_border_strokes(
    const Sides<std::optional<SharedAbsStroke>>& sides) {
    auto fix = [](const std::optional<SharedAbsStroke>& side) -> std::optional<FixedStroke> {
        // A side can be missing in two ways, an empty optional or a null shared stroke; both
        // become none, and the second test guards the dereference below.
        if (!side || !*side) return std::nullopt;
        return stroke_or_default(**side);
    };
    return {fix(sides.left), fix(sides.top), fix(sides.right), fix(sides.bottom)};
}

Sides<std::optional<Rgb8>> cell_border_colors(const Sides<std::optional<FixedStroke>>& sides) {
    auto color = [](const std::optional<FixedStroke>& side) -> std::optional<Rgb8> {
        // None has two meanings in the result: the side has no stroke, or its paint is not a plain
        // colour.
        return side ? paint_rgb8(side->paint) : std::nullopt;
    };
    return {color(sides.left), color(sides.top), color(sides.right), color(sides.bottom)};
}

}  // namespace quorel::pdf::tags
