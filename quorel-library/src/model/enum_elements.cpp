// The numbered list and its items: their records, constructors, casts and set
// rules (the bullet and term lists are in structure_elements.cpp).
#include "quorel/model/structure_elements.hpp"

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/count_field_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/model/list_field_ops.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/model/numbering_field_ops.hpp"
#include "quorel/text/field_types.hpp"

#include "model/list_args.hpp"

namespace quorel {

using namespace list_args;

// The pattern text is a fixed literal, so the parse result is dereferenced unchecked. It is parsed
// once, on the first call, and each caller gets a reference to that same object.
const NumberingSpec& default_enum_numbering() {
    static const NumberingSpec numbering{*parse_numbering_pattern("1.")};
    return numbering;
}

namespace {

HintedMessageResult<Content> enum_item_cast(Value value) {
    return cast_enum_item(value);
}

}  // namespace

// An array is read as a number and body pair, and content is wrapped as an item without a number.
// The array test comes first and its branch returns on each path, so an array of three entries
// reports the wrong length instead of a type mismatch.
HintedMessageResult<Content> cast_enum_item(Value value) {
    if (const Array* array = value.get_if<Array>()) {
        if (array->items().size() != 2)
            return std::unexpected(
                hinted_message_from_text("array must contain exactly two entries"));
        EnumItem item;
        // For the pair (3, body) this stores 3 as the item's number. The number is cast before the
        // body, so if both entries are bad the number's error is the one returned.
        item.number.set(QTRY(FieldOps<Smart<uint64_t>>::cast(array->items()[0])));
        item.body = QTRY(as_content(array->items()[1]));
        return make_content(std::move(item));
    }
    if (is_content_like(value)) {
        Content content = QTRY(as_content(value));
        // An existing item is returned unchanged, which keeps its number; wrapping it would nest
        // an item inside another item's body.
        if (content_as<EnumItem>(content)) return content;
        EnumItem item;
        item.body = std::move(content);
        return make_content(std::move(item));
    }
    static constexpr NativeTypeId ids[] = {NativeTypeId::array, NativeTypeId::content};
    return std::unexpected(describe_types_cast_error(ids, value));
}

namespace {

// The first positional integer or auto; a negative one fails.
DiagResult<std::optional<Smart<uint64_t>>> take_item_number(Arguments& args) {
    auto number = element_find_positional(
        args, [](const Value& v) { return v.is<int64_t>() || v.is<AutoValue>(); });
    // The empty outer optional means that no number was passed. It differs from an explicit auto,
    // which the callers do store.
    if (!number) return std::optional<Smart<uint64_t>>();
    return std::optional(
        QTRY(hinted_result_at_span(FieldOps<Smart<uint64_t>>::cast(number->value), number->span)));
}

}  // namespace

DiagResult<Styles> EnumItem::set(PassContext&, Arguments& args) {
    Styles styles;
    // The property is pushed only if a number was given, so a set rule without one yields empty
    // styles and overrides nothing.
    if (auto number = QTRY(take_item_number(args)))
        push_style_property(styles, record(), element_field_id<EnumItem>("number"), *number);
    return styles;
}

DiagResult<Content> EnumItem::construct(PassContext&, Arguments& args) {
    EnumItem item;
    // The number is looked for before the body, because the body is taken without a type filter
    // and a leading integer would otherwise be picked up as the body.
    if (auto number = QTRY(take_item_number(args))) item.number.set(*number);
    auto body = element_take_positional(args);
    if (!body) return std::unexpected(single_diagnostic_list(missing_argument_error(args, "body")));
    item.body = QTRY(result_at_span(content_from_value(body->value), body->span));
    return make_content(std::move(item));
}

DiagResult<Content> EnumElem::construct(PassContext&, Arguments& args) {
    return construct_list<EnumElem>(args, &enum_item_cast);
}
Scope EnumElem::scope() {
    return item_scope<EnumItem>();
}

QUOREL_DEFINE_ELEMENT(EnumElem)

const void* EnumElem::capability(CapabilityId id) {
    return locatable_tagged_capability(id);
}

// The item must hold an `EnumItem`. The styles go around its body only, so the item's number is
// left alone.
Content restyle_enum_item_body(Content item, Styles styles) {
    EnumItem& fields = content_fields_mut<EnumItem>(item);
    fields.body = content_with_styles(std::move(fields.body), std::move(styles));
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
}  // namespace quorel
