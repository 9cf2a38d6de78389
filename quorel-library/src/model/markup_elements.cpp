// The structure elements that markup builds.
#include "quorel/model/markup_elements.hpp"

#include "quorel/foundations/element_define.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(StrongElem)
QUOREL_DEFINE_ELEMENT(EmphElem)
QUOREL_DEFINE_ELEMENT(LinkElem)
QUOREL_DEFINE_ELEMENT(RefElem)
QUOREL_DEFINE_ELEMENT(ListItem)
QUOREL_DEFINE_ELEMENT(EnumItem)
QUOREL_DEFINE_ELEMENT(TermItem)

const void* StrongElem::capability(CapabilityId id) { return locatable_tagged_capability(id); }
const void* EmphElem::capability(CapabilityId id) { return locatable_tagged_capability(id); }
const void* LinkElem::capability(CapabilityId id) { return locatable_capability(id); }
const void* RefElem::capability(CapabilityId id) { return locatable_tagged_capability(id); }
const void* ListItem::capability(CapabilityId id) { return tagged_capability(id); }
const void* EnumItem::capability(CapabilityId id) { return tagged_capability(id); }
const void* TermItem::capability(CapabilityId id) { return tagged_capability(id); }

MessageResult<Url> make_url(std::string_view text) {
    Url url{text};
    if (url.size() > 8000) return std::unexpected(SharedString("URL is too long"));
    if (url.empty()) return std::unexpected(SharedString("URL must not be empty"));
    return url;
}

Content link_from_url(Url url) {
    std::string_view text = url.view();
    std::string_view shown = text;
    if (text.starts_with("mailto:")) {
        shown = text.substr(7);
    } else if (text.starts_with("tel:")) {
        shown = text.substr(4);
    }
    Content body = text_content_from_string(SharedString(shown));
    return make_content(LinkElem{Value(std::move(url)), std::move(body)});
}

}  // namespace quorel
