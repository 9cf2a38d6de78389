/*
 * Defines copying, moving and typing of values, plus small helpers that build arrays, styles and
 * argument lists. A value is a variant, and its type record comes from the variant's index, except
 * for dynamic values, which bring their own record.
 */
#include "quorel/foundations/value.hpp"

#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/type.hpp"

namespace quorel {

std::expected<Value, SharedString> DynamicObject::field(std::string_view) const {
    return std::unexpected(fieldless_type(Type(type())));
}

// The move operations of Value are noexcept, so a variant move that threw would end the process.
static_assert(std::is_nothrow_move_constructible_v<ValueVariant> &&
              std::is_nothrow_move_assignable_v<ValueVariant>);

Value::Value(const Value& other) : ValueVariant(other.variant()) {}
Value::Value(Value&& other) noexcept : ValueVariant(std::move(static_cast<ValueVariant&>(other))) {}
Value& Value::operator=(const Value& other) {
    static_cast<ValueVariant&>(*this) = other.variant();
    return *this;
}
Value& Value::operator=(Value&& other) noexcept {
    static_cast<ValueVariant&>(*this) = std::move(static_cast<ValueVariant&>(other));
    return *this;
}
Value::~Value() = default;

// Records are compared by address first, because equals_same_type expects both objects to have one
// type. Two handles to the same object are equal without asking it.
bool dynamic_values_equal(const DynamicValue& a, const DynamicValue& b) {
    if (&a.type() != &b.type()) return false;
    return ptr_eq(a.rc(), b.rc()) || a->equals_same_type(b.object());
}

const NativeTypeRecord& value_type(const Value& value) {
    if (const auto* dynamic = value.get_if<DynamicValue>()) return dynamic->type();
    // The alternatives of the variant must stand in the order of NativeTypeId: index 3 selects the
    // record of int.
    return native_type(static_cast<NativeTypeId>(value.index()));
}

Array array_from_values(Value value) {
    auto array = Array::from_items(SharedVector<Value>::with_capacity(1));
    array.items_mut().push_back(std::move(value));
    return array;
}

Array array_from_pair(Value first, Value second) {
    auto array = Array::from_items(SharedVector<Value>::with_capacity(2));
    array.items_mut().push_back(std::move(first));
    array.items_mut().push_back(std::move(second));
    return array;
}

Styles collect_style_list(StyleEntry entry) {
    Styles styles{SharedVector<StyleEntry>::with_capacity(1)};
    styles.entries.push_back(std::move(entry));
    return styles;
}

SharedVector<ArgumentItem> clone_argument_items(const ArgumentItem* items, std::size_t count) {
    auto copies = SharedVector<ArgumentItem>::with_capacity(count);
    for (std::size_t i = 0; i < count; ++i) copies.push_back(items[i]);
    return copies;
}

}  // namespace quorel
