#pragma once
// The dynamic value of the language.
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "quorel/foundations/array.hpp"
#include "quorel/foundations/bytes.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/datetime.hpp"
#include "quorel/foundations/decimal.hpp"
#include "quorel/foundations/dictionary.hpp"
#include "quorel/foundations/duration.hpp"
#include "quorel/foundations/dynamic.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/gradient.hpp"
#include "quorel/foundations/label.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/foundations/symbol.hpp"
#include "quorel/foundations/tiling.hpp"
#include "quorel/foundations/type.hpp"
#include "quorel/foundations/version.hpp"
#include "quorel/layout/angle.hpp"
#include "quorel/layout/fr.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/ratio.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/syntax/span.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/utils/shared_vector.hpp"
#include "quorel/visualize/color.hpp"

namespace quorel {

struct NoneValue {};
struct AutoValue {};

using syntax::NodeSpan;

struct ArgumentItem;
struct Arguments {
    NodeSpan span = NodeSpan::detached();  // of the whole list
    SharedVector<ArgumentItem> storage;

    static Arguments from_items(NodeSpan span, SharedVector<ArgumentItem> items);
    const SharedVector<ArgumentItem>& items() const { return storage; }
    SharedVector<ArgumentItem>& items_mut() { return storage; }
};

// The index is the variant's discriminant (hashing and dispatch follow it);
// it is also `NativeTypeId` for the 29 variant types.
enum class ValueKind : uint8_t {
// clang-format off
#define QUOREL_KIND_ENUMERATOR(name) name,
    QUOREL_VARIANT_TYPES(QUOREL_KIND_ENUMERATOR)
#undef QUOREL_KIND_ENUMERATOR
    // clang-format on
    dynamic,
};

using ValueVariant =
    std::variant<NoneValue, AutoValue, bool, int64_t, double, Length, Angle, Ratio, Relative,
                 Fraction, Color, Gradient, Tiling, Symbol, Version, SharedString, Bytes, Label,
                 Datetime, Decimal, Duration, Content, Styles, Array, Dictionary, Function,
                 Arguments, Type, Module, DynamicValue>;

// Immutable and shared: copying copies the words and bumps at most one count.
// There is no `operator==`; use the named equality.
//
// Copying, moving, assigning and dropping visit all thirty alternatives; they
// are defined once, in value.cpp, so that a unit using values does not
// instantiate the variant's tables again.
class Value : public ValueVariant {
  public:
    using ValueVariant::ValueVariant;
    Value() noexcept : ValueVariant() {}
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();
    // Assigning an alternative builds a value and moves it in.
    template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Value> &&
             std::is_constructible_v<ValueVariant, T&&>) Value&
    operator=(T&& alternative) {
        return *this = Value(std::forward<T>(alternative));
    }

    ValueKind kind() const { return static_cast<ValueKind>(index()); }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(*this);
    }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(this);
    }
    template <class T>
    const T& get() const {
        return std::get<T>(*this);
    }
    const ValueVariant& variant() const { return *this; }

    friend bool operator==(const Value&, const Value&) = delete;
};

static_assert(sizeof(Value) == 32, "a value is four words");
static_assert(std::variant_size_v<ValueVariant> == 30);
static_assert(std::is_same_v<std::variant_alternative_t<29, ValueVariant>, DynamicValue>);
static_assert(std::size_t(ValueKind::dynamic) == std::size_t(NativeTypeId::alignment));

struct ArgumentItem {
    std::optional<SharedString> name;  // absent for a positional argument
    Value value;
    NodeSpan value_span;
    NodeSpan span;
};

inline Array Array::from_items(SharedVector<Value> items) {
    Array array;
    array.storage = std::move(items);
    return array;
}

inline Arguments Arguments::from_items(NodeSpan span, SharedVector<ArgumentItem> items) {
    Arguments arguments;
    arguments.span = span;
    arguments.storage = std::move(items);
    return arguments;
}

// The one copy and the one release of values.
inline Value clone_value(const Value& value) {
    return value;
}
inline void drop_value(Value value) {
    (void)value;
}

// The record of the value's type; a dynamic value asks its object.
const NativeTypeRecord& value_type(const Value& value);

Array array_from_values(Value value);
Array array_from_pair(Value first, Value second);
Styles collect_style_list(StyleEntry entry);
SharedVector<ArgumentItem> clone_argument_items(const ArgumentItem* items, std::size_t count);

}  // namespace quorel

// Bindings hold values; whoever has a value can use scopes.
#include "quorel/foundations/binding.hpp"
