#include "quorel/model/document_metadata.hpp"

#include "quorel/foundations/style_chain.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {

void document_metadata_populate_locale(DocumentMetadata& metadata, const Styles& list) {
    if (!metadata.locale.is_auto()) return;
    const StyleChain chain{list.entries.data(), list.entries.size(), nullptr};
    std::optional<Lang> lang = style_find_typed<Lang>(chain, TextElem::record(), text_field::lang);
    std::optional<std::optional<Region>> region =
        style_find_typed<std::optional<Region>>(chain, TextElem::record(), text_field::region);
    if (!lang && !region) return;
    Locale locale;
    locale.lang = lang ? *lang : Lang{};
    locale.region = region ? *region : std::nullopt;
    metadata.locale = Smart<Locale>::of(locale);
}

}  // namespace quorel
