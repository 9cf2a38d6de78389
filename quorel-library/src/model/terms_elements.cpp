// The term list and its items: the record, constructor, item cast and the
// default separator (the bullet list is in structure_elements.cpp).
#include "quorel/model/structure_elements.hpp"

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/model/list_field_ops.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/text/field_types.hpp"

#include "model/list_args.hpp"

namespace quorel {

using namespace list_args;

// Built on the first call and shared afterwards; a function-local static is initialized once even
// if several threads arrive together. The space is 0.6em, so 6pt in 10pt text.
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

HintedMessageResult<Content> term_item_cast(Value value) {
    return term_item_from_value(value);
}

}  // namespace

HintedMessageResult<Content> term_item_from_value(Value value) {
    // An existing item passes through unchanged. This test has to come before the content check
    // below, which would otherwise reject it.
    if (const Content* c = value.get_if<Content>(); c && content_as<TermItem>(*c)) return *c;
    if (const Array* array = value.get_if<Array>()) {
        // The first entry is the term and the second the description; an array of one or three
        // entries is refused before anything is converted.
        if (array->items().size() != 2)
            return std::unexpected(
                hinted_message_from_text("array must contain exactly two entries"));
        TermItem item;
        item.term = QTRY(as_content(array->items()[0]));
        item.description = QTRY(as_content(array->items()[1]));
        return make_content(std::move(item));
    }
    // The type error below lists content as accepted, which would mislead for content that is not
    // a term item, so this case has its own message.
    if (is_content_like(value))
        return std::unexpected(hinted_message_from_text("expected term item or array"));
    static constexpr NativeTypeId ids[] = {NativeTypeId::array, NativeTypeId::content};
    return std::unexpected(describe_types_cast_error(ids, value));
}

DiagResult<Content> TermsElem::construct(PassContext&, Arguments& args) {
    return construct_list<TermsElem>(args, &term_item_cast);
}
Scope TermsElem::scope() {
    return item_scope<TermItem>();
}

QUOREL_DEFINE_ELEMENT(TermsElem)

const void* TermsElem::capability(CapabilityId id) {
    return locatable_tagged_capability(id);
}

Content term_item_styled(Content item, Styles styles) {
    TermItem& fields = content_fields_mut<TermItem>(item);
    // Both parts need the styles, so the first call copies them and the second moves them. Moving
    // in the first call would leave the description without them.
    fields.term = content_with_styles(std::move(fields.term), styles);
    fields.description = content_with_styles(std::move(fields.description), std::move(styles));
    return item;
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(TermsElem, "hanging-indent");
QUOREL_FIELD_READER(TermsElem, "indent");
QUOREL_FIELD_READER(TermsElem, "separator");
QUOREL_FIELD_READER(TermsElem, "spacing");
QUOREL_FIELD_READER(TermsElem, "tight");
}  // namespace quorel
