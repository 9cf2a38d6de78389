// The alternative texts of link destinations.
#include "quorel/model/link_description.hpp"

#include <string>
#include <string_view>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/layout/page.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/model/referenceable.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/text/lang/terms.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {

namespace {

SharedString joined(std::string_view first, std::string_view joint, std::string_view second) {
    std::string text(first);
    text += joint;
    text += second;
    return SharedString(text);
}

}  // namespace

// Displays the page counter as it stands at the location, using the numbering in force there, and
// puts the localized word for a page before it. A page numbered in roman numerals is thus
// described with its roman number.
DiagResult<SharedString> page_alt_text(Location location, const StyleChain& styles,
                                       PassContext& engine) {
    const TrackedIntrospector introspector = engine_introspector(engine);
    std::optional<NumberingSpec> numbering = introspector_page_numbering(introspector, location);
    // Pages without a numbering fall back to plain decimal. The dereference relies on "1" being a
    // counting symbol, so that this parse always yields a piece.
    if (!numbering) numbering = NumberingSpec{*parse_numbering_pattern("1")};
    Content shown =
        QTRY(Counter(CounterKey::page()).display_at(engine, location, styles, *numbering));
    return joined(localized_page_word(styles), " ", content_plain_text(shown));
}

// Describes URLs and positions from the target alone. A location needs the introspector, and its
// text depends on the element found there.
DiagResult<SharedString> link_destination_description(const LinkTarget& target, PassContext& engine,
                                                      const StyleChain& styles) {
    const Locale locale = styles_lang_region(styles);
    if (const LinkUrl* url = std::get_if<LinkUrl>(&target)) {
        std::string_view address = url->url.view();
        if (address.starts_with("mailto:"))
            return joined(localized_term(locale, "email"), " ", address.substr(7));
        if (address.starts_with("tel:"))
            return joined(localized_term(locale, "telephone"), " ", address.substr(4));
        return url->url;
    }
    // Prints the stored page number in decimal, without consulting the page counter or the page's
    // numbering.
    if (const PagePosition* position = std::get_if<PagePosition>(&target))
        return joined(localized_term(locale, "page"), " ", std::to_string(position->page));

    const Location location = std::get<Location>(target);
    const TrackedIntrospector introspector = engine_introspector(engine);
    const std::optional<Content> element =
        introspector_query_first(introspector, Selector::location(location));
    // Stays null both when nothing is found at the location and when the element is not
    // referenceable; either way the page is described instead.
    const auto* referenceable = element
                                    ? static_cast<const ReferenceableCapability*>(
                                          element->element().capability(capability::referenceable))
                                    : nullptr;
    if (!referenceable) return page_alt_text(location, styles, engine);

    const std::string supplement = content_plain_text(referenceable->supplement(*element));
    // Held by value, so setting the trimmed flag below leaves the element's own numbering alone.
    std::optional<NumberingSpec> numbering = referenceable->numbering(*element);
    // With no number to tell elements apart, the page is added after a comma, in the form "Figure,
    // page 4".
    if (!numbering) {
        const SharedString page = QTRY(page_alt_text(location, styles, engine));
        return joined(supplement, ", ", page.view());
    }
    // The number alone, without the pattern's prefix and suffix.
    if (auto* pattern = std::get_if<NumberingPattern>(&numbering->form)) pattern->trimmed = true;
    // For a pattern such as "(1)" the trimmed form gives "1", so the text reads "Figure 1". A
    // numbering function has no such flag and is applied as it is.
    Content number =
        QTRY(referenceable->counter(*element).display_at(engine, location, styles, *numbering));
    return joined(supplement, " ", content_plain_text(number));
}

}  // namespace quorel
