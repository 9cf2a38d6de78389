// The bullet list, as realization builds it (the numbered list is in
// enum_elements.cpp, the term list in terms_elements.cpp, the paragraph's
// record in par_element.cpp).
#include "quorel/model/structure_elements.hpp"

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/count_field_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/model/list_field_ops.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/text/field_types.hpp"

#include "model/list_args.hpp"

namespace quorel {

using namespace list_args;

const MarkerSpec& default_list_marker() {
    static const MarkerSpec marker = [] {
        SharedVector<Content> list;
        for (const char* text : {"\u2022", "\u2023", "\u2013"})
            list.push_back(display_value(Value(SharedString(text))));
        return MarkerSpec{std::move(list)};
    }();
    return marker;
}

namespace {

HintedMessageResult<Content> list_item_cast(Value value) {
    return list_item_from_value(value);
}

}  // namespace

HintedMessageResult<Content> list_item_from_value(Value value) {
    if (const Content* c = value.get_if<Content>(); c && content_as<ListItem>(*c)) return *c;
    ListItem item;
    item.body = QTRY(as_content(value));
    return make_content(std::move(item));
}

DiagResult<Content> ListElem::construct(PassContext&, Arguments& args) {
    return construct_list<ListElem>(args, &list_item_cast);
}
Scope ListElem::scope() {
    return item_scope<ListItem>();
}

QUOREL_DEFINE_ELEMENT(ListElem)

const void* ListElem::capability(CapabilityId id) {
    return locatable_tagged_capability(id);
}

// Each item is made unique before it changes (`content_fields_mut` copies a
// shared one and clears the cached hash), so other holders keep theirs.
Content list_item_styled(Content item, Styles styles) {
    ListItem& fields = content_fields_mut<ListItem>(item);
    fields.body = content_with_styles(std::move(fields.body), std::move(styles));
    return item;
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(ListElem, "body-indent");
QUOREL_FIELD_READER(ListElem, "indent");
QUOREL_FIELD_READER(ListElem, "marker");
QUOREL_FIELD_READER(ListElem, "spacing");
QUOREL_FIELD_READER(ListElem, "tight");
}  // namespace quorel
