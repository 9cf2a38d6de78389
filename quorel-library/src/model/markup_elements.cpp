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
QUOREL_DEFINE_ELEMENT(HeadingElem)
QUOREL_DEFINE_ELEMENT(ListItem)
QUOREL_DEFINE_ELEMENT(EnumItem)
QUOREL_DEFINE_ELEMENT(TermItem)

const void* StrongElem::capability(CapabilityId id) { return locatable_tagged_capability(id); }
const void* EmphElem::capability(CapabilityId id) { return locatable_tagged_capability(id); }
const void* LinkElem::capability(CapabilityId id) { return locatable_capability(id); }
const void* RefElem::capability(CapabilityId id) { return locatable_tagged_capability(id); }
namespace {

// A numbered heading steps the heading counter at its level: its own
// `level`, else `offset` + `depth` (realized headings hold what applies).
std::optional<CounterUpdate> heading_counter_update(const Content& content) {
    const HeadingElem& heading = *content_as<HeadingElem>(content);
    if (!heading.numbering.is_set() || heading.numbering.get().is<NoneValue>()) return std::nullopt;
    if (heading.level.is_set())
        if (const int64_t* level = heading.level.get().get_if<int64_t>())
            return CounterUpdate::step(*level < 1 ? 1 : static_cast<uint64_t>(*level));
    const int64_t offset = heading.offset.is_set() ? heading.offset.get() : 0;
    const int64_t depth = heading.depth.is_set() ? heading.depth.get() : 1;
    uint64_t level = 0;
    if (__builtin_add_overflow(static_cast<uint64_t>(offset < 0 ? 0 : offset),
                               static_cast<uint64_t>(depth < 1 ? 1 : depth), &level))
        level = UINT64_MAX;
    return CounterUpdate::step(level);
}
constexpr CountableCapability heading_countable{&heading_counter_update};

}  // namespace

const void* HeadingElem::capability(CapabilityId id) {
    if (id == capability::countable) return &heading_countable;
    return locatable_tagged_capability(id);
}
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
