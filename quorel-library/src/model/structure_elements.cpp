// Paragraphs and lists, as realization builds them.
#include "quorel/model/structure_elements.hpp"

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/model/par_field_ops.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/par_line_marker.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(ParElem)
QUOREL_DEFINE_ELEMENT(ListElem)
QUOREL_DEFINE_ELEMENT(EnumElem)
QUOREL_DEFINE_ELEMENT(TermsElem)

const void* ParElem::capability(CapabilityId id) { return locatable_tagged_capability(id); }
Scope ParElem::scope() {
    Scope scope;
    scope_define_value(scope, "line",
                       Value(Function{FunctionRepr(&ParLineElem::record()), NodeSpan::detached()}));
    return scope;
}

const void* ListElem::capability(CapabilityId id) { return locatable_tagged_capability(id); }
const void* EnumElem::capability(CapabilityId id) { return locatable_tagged_capability(id); }
const void* TermsElem::capability(CapabilityId id) { return locatable_tagged_capability(id); }

// Each item is made unique before it changes (`content_fields_mut` copies a
// shared one and clears the cached hash), so other holders keep theirs.
Content list_item_styled(Content item, Styles styles) {
    ListItem& fields = content_fields_mut<ListItem>(item);
    fields.body = content_with_styles(std::move(fields.body), std::move(styles));
    return item;
}

Content restyle_enum_item_body(Content item, Styles styles) {
    EnumItem& fields = content_fields_mut<EnumItem>(item);
    fields.body = content_with_styles(std::move(fields.body), std::move(styles));
    return item;
}

Content term_item_styled(Content item, Styles styles) {
    TermItem& fields = content_fields_mut<TermItem>(item);
    fields.term = content_with_styles(std::move(fields.term), styles);
    fields.description = content_with_styles(std::move(fields.description), std::move(styles));
    return item;
}

}  // namespace quorel
