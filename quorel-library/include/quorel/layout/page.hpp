/*
 * Declares the page as a list of named, typed style properties with defaults, plus the conversions
 * that its binding and page number alignment need. `set` yields styles alone and `construct`
 * yields content that carries them, so both routes end in the style chain and page layout has one
 * place to read from. `paper` and `body` are arguments without a property of their own: the first
 * stands for a width and a height, the second becomes the content between the breaks.
 */
#pragma once
// The page element. It stores nothing: a set rule turns its arguments into
// style properties, and a call with a body returns the body between two
// page breaks, styled with them. Page layout reads the properties through
// the style chain.
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/margin.hpp"
#include "quorel/layout/paper.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/visualize/paint.hpp"

namespace quorel {

// The side of the binding.
enum class PageBinding : uint8_t { Left, Right };

// `left` or `right` alone; any other alignment: "must be `left` or `right`".
std::expected<PageBinding, SharedString> cast_page_binding(Alignment alignment);
// auto, or an alignment through `cast_page_binding`; lists alignment and auto.
HintedMessageResult<Smart<PageBinding>> cast_smart_page_binding(Value value);
// Takes the `Smart` form so that auto, as well as the two sides, can be handed back to a document.
// The field conversion uses it as the counterpart of `cast_smart_page_binding`.
Value page_binding_into_value(const Smart<PageBinding>& binding);

// Any horizontal part, top or bottom as the vertical part.
using PageNumberAlignment = SpecificAlignment<HAlignment, OuterVAlignment>;
// Widening needs no error result, since a page number alignment is also a general one. The way
// back needs a checked cast, because a general alignment may have a vertical part other than top
// or bottom.
Alignment page_number_alignment_as_alignment(const PageNumberAlignment& alignment);

// The word for "page" in the text language and region of the styles; links
// to a position describe themselves with it.
std::string_view localized_page_word(const StyleChain& styles);

// Has no data members, so a property cannot be read from an element instance; code that needs one
// must have the style chain at hand.
struct PageElem {
    static constexpr ElementInfo info{
        "page", "Page",
        "Layouts its child onto one or multiple pages.\n\nAlthough this function is primarily "
        "used in set rules to affect page\nproperties, it can also be used to explicitly render "
        "its argument onto\na set of pages of its own.\n\nPages can be set to use `auto` as "
        "their width or height. In this case, the\npages will grow to fit their content on the "
        "respective axis.",
        "PageElem"};
    // `style_field` is given its value type explicitly, as there is no member pointer to deduce it
    // from. The size defaults match the default paper: a4 is 210 mm by 297 mm. With them an auto
    // margin comes to 210 * 2.5 / 21 = 25 mm, and `flipped` lays out 297 mm by 210 mm with the
    // same margin, since the smaller dimension stays 210. In `fill`, `header` and `footer`, auto
    // and none are separate states: none is an explicit absence, auto leaves the choice to layout.
    static constexpr auto fields() {
        return std::tuple{
            param<Paper>("paper", "A standard paper size to set width and height.",
                         [] { return default_paper(); }),
            style_field<Smart<Length>>(
                "width",
                "The width of the page.\n\nIf `auto`, the page grows to fit its content "
                "horizontally.",
                [] { return Smart<Length>::of(Length::mm(210)); }),
            style_field<Smart<Length>>(
                "height",
                "The height of the page.\n\nIf this is set to `auto`, page breaks can only be "
                "triggered\nmanually by inserting a page break or by adding another "
                "non-empty\npage "
                "set rule.",
                [] { return Smart<Length>::of(Length::mm(297)); }),
            style_field<bool>("flipped",
                              "Whether the page is flipped into landscape orientation.\n\nThe "
                              "width and height are swapped when laying out; a field read\n"
                              "still gives the values as set.",
                              [] { return false; }),
            style_field<Margin>(
                "margin",
                "The page's margins.\n\n- `auto`: The margins are set automatically to 2.5/21 "
                "times the\n  smaller dimension of the page.\n- A single length: The same margin "
                "on all sides.\n- A dictionary: With a dictionary, the margins can be set "
                "individually\n  (`top`, `bottom`, `left`, `right`, `inside`, `outside`, `x`, "
                "`y`,\n  `rest`).",
                [] { return default_margin(); }),
            style_field<Smart<PageBinding>>(
                "binding",
                "On which side the pages will be bound.\n\n- `auto`: Equivalent to `left` if the "
                "text direction\n  is left-to-right and `right` if it is right-to-left.\n- `left`: "
                "Bound on the left side.\n- `right`: Bound on the right side.",
                [] { return Smart<PageBinding>::automatic(); }),
            style_field<uint64_t>("columns", "How many columns the page has.",
                                  [] { return uint64_t{1}; }),
            style_field<Smart<std::optional<Paint>>>(
                "fill",
                "The page's background fill.\n\n`auto` means no fill in PDF output and white in "
                "other output.",
                [] { return Smart<std::optional<Paint>>::automatic(); }),
            style_field<std::optional<NumberingSpec>>(
                "numbering",
                "How to number the pages. A numbering pattern or a function;\nthe page number "
                "shows in the header or footer unless one is given.",
                [] { return std::optional<NumberingSpec>(); }),
            style_field<Smart<std::optional<Content>>>(
                "supplement",
                "A supplement for the pages.\n\nFor page references, this is added "
                "before the page number.",
                [] { return Smart<std::optional<Content>>::automatic(); }),
            style_field<PageNumberAlignment>(
                "number-align", "The alignment of the page numbering.",
                [] {
                    // `OuterVAlignment` offers top or bottom and no middle, which fits a number
                    // that is shown in the header or the footer.
                    return PageNumberAlignment{HAlignment::Center, OuterVAlignment::Bottom};
                }),
            style_field<Smart<std::optional<Content>>>(
                "header", "The page's header. Fills the top margin of each page.",
                [] { return Smart<std::optional<Content>>::automatic(); }),
            style_field<Relative>("header-ascent",
                                  "The amount the header is raised into the top margin.",
                                  [] { return Relative::from_ratio(Ratio::from(0.3)); }),
            style_field<Smart<std::optional<Content>>>(
                "footer", "The page's footer. Fills the bottom margin of each page.",
                [] { return Smart<std::optional<Content>>::automatic(); }),
            style_field<Relative>("footer-descent",
                                  "The amount the footer is lowered into the bottom margin.",
                                  [] { return Relative::from_ratio(Ratio::from(0.3)); }),
            style_field<std::optional<Content>>("background", "Content in the page's background.",
                                                [] { return std::optional<Content>(); }),
            style_field<std::optional<Content>>("foreground", "Content in the page's foreground.",
                                                [] { return std::optional<Content>(); }),
            param<Content>("body", "The contents of the page(s).", [] { return empty_content(); })};
    }
    // The breaks around the body are weak, so a call on a page that is still empty does not leave
    // a blank one before it. The closing break also carries the boundary flag and so supplies no
    // page configuration of its own. Both are shared across the process, so they must not be
    // altered in place.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    // Rules for `margin` combine side by side through `StyleFold<Margin>`: with left 2 cm from an
    // outer rule and top 1 cm from an inner one, both stay in force, and a side given by both
    // takes the inner value.
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

}  // namespace quorel
