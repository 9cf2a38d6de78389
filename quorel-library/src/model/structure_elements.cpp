// The bullet and term lists, as realization builds them (the numbered list is
// in enum_elements.cpp, the paragraph's record in par_element.cpp).
#include "quorel/model/structure_elements.hpp"

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/count_field_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/model/list_field_ops.hpp"
#include "quorel/model/markup_elements.hpp"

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

const Content& default_terms_separator() {
    static const Content separator = [] {
        HElem h;
        h.amount = Spacing::rel(Relative::from_length(Length::ems(0.6)));
        h.weak.set(true);
        return make_content(std::move(h));
    }();
    return separator;
}

namespace {

HintedMessageResult<Content> list_item_cast(Value value) {
    return list_item_from_value(value);
}
HintedMessageResult<Content> term_item_cast(Value value) {
    return term_item_from_value(value);
}

}  // namespace

HintedMessageResult<Content> list_item_from_value(Value value) {
    if (const Content* c = value.get_if<Content>(); c && content_as<ListItem>(*c)) return *c;
    ListItem item;
    item.body = QTRY(as_content(value));
    return make_content(std::move(item));
}

HintedMessageResult<Content> term_item_from_value(Value value) {
    if (const Content* c = value.get_if<Content>(); c && content_as<TermItem>(*c)) return *c;
    if (const Array* array = value.get_if<Array>()) {
        if (array->items().size() != 2)
            return std::unexpected(
                hinted_message_from_text("array must contain exactly two entries"));
        TermItem item;
        item.term = QTRY(as_content(array->items()[0]));
        item.description = QTRY(as_content(array->items()[1]));
        return make_content(std::move(item));
    }
    if (is_content_like(value))
        return std::unexpected(hinted_message_from_text("expected term item or array"));
    static constexpr NativeTypeId ids[] = {NativeTypeId::array, NativeTypeId::content};
    return std::unexpected(describe_types_cast_error(ids, value));
}

DiagResult<Content> ListElem::construct(PassContext&, Arguments& args) {
    return construct_list<ListElem>(args, &list_item_cast);
}
DiagResult<Content> TermsElem::construct(PassContext&, Arguments& args) {
    return construct_list<TermsElem>(args, &term_item_cast);
}
Scope ListElem::scope() {
    return item_scope<ListItem>();
}
Scope TermsElem::scope() {
    return item_scope<TermItem>();
}

QUOREL_DEFINE_ELEMENT(ListElem)
QUOREL_DEFINE_ELEMENT(TermsElem)

const void* ListElem::capability(CapabilityId id) {
    return locatable_tagged_capability(id);
}
const void* TermsElem::capability(CapabilityId id) {
    return locatable_tagged_capability(id);
}

// Each item is made unique before it changes (`content_fields_mut` copies a
// shared one and clears the cached hash), so other holders keep theirs.
Content list_item_styled(Content item, Styles styles) {
    ListItem& fields = content_fields_mut<ListItem>(item);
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

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(ListElem, "body-indent");
QUOREL_FIELD_READER(ListElem, "indent");
QUOREL_FIELD_READER(ListElem, "marker");
QUOREL_FIELD_READER(ListElem, "spacing");
QUOREL_FIELD_READER(ListElem, "tight");
QUOREL_FIELD_READER(TermsElem, "hanging-indent");
QUOREL_FIELD_READER(TermsElem, "indent");
QUOREL_FIELD_READER(TermsElem, "separator");
QUOREL_FIELD_READER(TermsElem, "spacing");
QUOREL_FIELD_READER(TermsElem, "tight");
}  // namespace quorel
