#include "quorel/model/document_metadata.hpp"

#include "quorel/foundations/style_chain.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {

void document_metadata_populate_locale(DocumentMetadata& metadata, const Styles& list) {
    if (!metadata.locale.is_auto()) return;
    // Consecutive set rules share one list: the first rule that sets a
    // language or region is the run of properties under its span.
    const StyleProperty* first = nullptr;
    std::optional<Lang> lang;
    std::optional<std::optional<Region>> region;
    for (const StyleEntry& entry : list.entries) {
        const StyleProperty* p = entry.property();
        if (!p || p->element != &TextElem::record()) continue;
        if (p->field != text_field::lang && p->field != text_field::region) continue;
        if (!first) first = p;
        if (p->span != first->span) break;
        if (p->field == text_field::lang)
            lang = style_property_value<Lang>(*p);
        else
            region = style_property_value<std::optional<Region>>(*p);
    }
    if (!first) return;
    Locale locale;
    locale.lang = lang ? *lang : Lang{};
    locale.region = region ? *region : std::nullopt;
    metadata.locale = Smart<Locale>::of(locale);
}

}  // namespace quorel
