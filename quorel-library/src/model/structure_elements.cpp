// Lists, as realization builds them (the paragraph's record is in
// par_element.cpp).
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
#include "quorel/model/numbering.hpp"
#include "quorel/model/numbering_field_ops.hpp"

#include "../layout/grid/grid_args.hpp"

namespace quorel {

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

const NumberingSpec& default_enum_numbering() {
    static const NumberingSpec numbering{*parse_numbering_pattern("1.")};
    return numbering;
}

namespace {

bool is_content_like(const Value& v) {
    return v.is<NoneValue>() || v.is<Symbol>() || v.is<SharedString>() || v.is<Content>();
}

HintedMessageResult<Content> as_content(const Value& v) {
    auto content = content_from_value(v);
    if (!content) return std::unexpected(hinted_message_from_text(content.error()));
    return std::move(*content);
}

HintedMessageResult<Content> list_item_cast(Value value) {
    return list_item_from_value(value);
}
HintedMessageResult<Content> enum_item_cast(Value value) {
    return cast_enum_item(value);
}
HintedMessageResult<Content> term_item_cast(Value value) {
    return term_item_from_value(value);
}

template <class E>
DiagResult<Content> construct_list(Arguments& args, HintedMessageResult<Content> (*cast)(Value)) {
    E e;
    QTRY(grid_args::construct_named_fields<E>(args, e));
    e.children = QTRY(grid_args::cast_children<Content>(args, cast));
    return make_content(std::move(e));
}

template <class Item>
Scope item_scope() {
    Scope scope;
    scope_define_value(scope, "item",
                       Value(Function{FunctionRepr(&Item::record()), NodeSpan::detached()}));
    return scope;
}

}  // namespace

HintedMessageResult<Content> list_item_from_value(Value value) {
    if (const Content* c = value.get_if<Content>(); c && content_as<ListItem>(*c)) return *c;
    ListItem item;
    item.body = QTRY(as_content(value));
    return make_content(std::move(item));
}

HintedMessageResult<Content> cast_enum_item(Value value) {
    if (const Array* array = value.get_if<Array>()) {
        if (array->items().size() != 2)
            return std::unexpected(
                hinted_message_from_text("array must contain exactly two entries"));
        EnumItem item;
        item.number.set(QTRY(FieldOps<Smart<uint64_t>>::cast(array->items()[0])));
        item.body = QTRY(as_content(array->items()[1]));
        return make_content(std::move(item));
    }
    if (is_content_like(value)) {
        Content content = QTRY(as_content(value));
        if (content_as<EnumItem>(content)) return content;
        EnumItem item;
        item.body = std::move(content);
        return make_content(std::move(item));
    }
    static constexpr NativeTypeId ids[] = {NativeTypeId::array, NativeTypeId::content};
    return std::unexpected(describe_types_cast_error(ids, value));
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

namespace {

// The first positional integer or auto; a negative one fails.
DiagResult<std::optional<Smart<uint64_t>>> take_item_number(Arguments& args) {
    auto number = element_find_positional(
        args, [](const Value& v) { return v.is<int64_t>() || v.is<AutoValue>(); });
    if (!number) return std::optional<Smart<uint64_t>>();
    return std::optional(
        QTRY(hinted_result_at_span(FieldOps<Smart<uint64_t>>::cast(number->value), number->span)));
}

}  // namespace

DiagResult<Styles> EnumItem::set(PassContext&, Arguments& args) {
    Styles styles;
    if (auto number = QTRY(take_item_number(args)))
        push_style_property(styles, record(), element_field_id<EnumItem>("number"), *number);
    return styles;
}

DiagResult<Content> EnumItem::construct(PassContext&, Arguments& args) {
    EnumItem item;
    if (auto number = QTRY(take_item_number(args))) item.number.set(*number);
    auto body = element_take_positional(args);
    if (!body) return std::unexpected(single_diagnostic_list(missing_argument_error(args, "body")));
    item.body = QTRY(result_at_span(content_from_value(body->value), body->span));
    return make_content(std::move(item));
}

DiagResult<Content> ListElem::construct(PassContext&, Arguments& args) {
    return construct_list<ListElem>(args, &list_item_cast);
}
DiagResult<Content> EnumElem::construct(PassContext&, Arguments& args) {
    return construct_list<EnumElem>(args, &enum_item_cast);
}
DiagResult<Content> TermsElem::construct(PassContext&, Arguments& args) {
    return construct_list<TermsElem>(args, &term_item_cast);
}
Scope ListElem::scope() {
    return item_scope<ListItem>();
}
Scope EnumElem::scope() {
    return item_scope<EnumItem>();
}
Scope TermsElem::scope() {
    return item_scope<TermItem>();
}

QUOREL_DEFINE_ELEMENT(ListElem)
QUOREL_DEFINE_ELEMENT(EnumElem)
QUOREL_DEFINE_ELEMENT(TermsElem)

const void* ListElem::capability(CapabilityId id) {
    return locatable_tagged_capability(id);
}
const void* EnumElem::capability(CapabilityId id) {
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

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(EnumElem, "body-indent");
QUOREL_FIELD_READER(EnumElem, "full");
QUOREL_FIELD_READER(EnumElem, "indent");
QUOREL_FIELD_READER(EnumElem, "number-align");
QUOREL_FIELD_READER(EnumElem, "numbering");
QUOREL_FIELD_READER(EnumElem, "reversed");
QUOREL_FIELD_READER(EnumElem, "spacing");
QUOREL_FIELD_READER(EnumElem, "start");
QUOREL_FIELD_READER(EnumElem, "tight");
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
