#pragma once
// The dynamic value of the language.
#include <cstdint>
#include <optional>
#include <variant>

#include "quorel/foundations/dynamic.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/placeholders.hpp"
#include "quorel/foundations/standin_utils.hpp"
#include "quorel/foundations/type.hpp"

namespace quorel {

struct NoneValue {};
struct AutoValue {};

struct ArgumentItem;
struct Arguments {
  NodeSpan span;
  SharedVector<ArgumentItem> items;
};

struct ModuleBody;
// A name is present when it is not empty: every named module has a
// non-empty name, and a separate flag would not fit in three words.
// Its special members live beside `ModuleBody`, which needs a complete `Value`.
struct Module {
  SharedString name;
  Rc<ModuleBody> body;

  Module(SharedString name, Rc<ModuleBody> body);
  Module(const Module& other);
  Module(Module&& other) noexcept;
  Module& operator=(const Module& other);
  Module& operator=(Module&& other) noexcept;
  ~Module();

  bool has_name() const { return !name.empty(); }
};

// The index is the variant's discriminant (hashing and dispatch follow it);
// it is also `NativeTypeId` for the 29 variant types.
enum class ValueKind : uint8_t {
  none, auto_, bool_, int_, float_, length, angle, ratio, relative, fraction,
  color, gradient, tiling, symbol, version, str, bytes, label, datetime, decimal,
  duration, content, styles, array, dictionary, function, arguments, type, module,
  dynamic,
};

using ValueVariant =
    std::variant<NoneValue, AutoValue, bool, int64_t, double, Length, Angle, Ratio, Relative,
                 Fraction, Color, Gradient, Tiling, Symbol, Version, SharedString, Bytes, Label,
                 Datetime, Decimal, Duration, Content, Styles, Array, Dictionary, Function,
                 Arguments, Type, Module, DynamicValue>;

// Immutable and shared: copying copies the words and bumps at most one count.
// There is no `operator==`; use the named equality.
class Value : public ValueVariant {
 public:
  using ValueVariant::ValueVariant;
  using ValueVariant::operator=;
  Value() = default;

  ValueKind kind() const { return static_cast<ValueKind>(index()); }
  template <class T>
  bool is() const { return std::holds_alternative<T>(*this); }
  template <class T>
  const T* get_if() const { return std::get_if<T>(this); }
  template <class T>
  const T& get() const { return std::get<T>(*this); }
  const ValueVariant& variant() const { return *this; }

  friend bool operator==(const Value&, const Value&) = delete;
};

static_assert(sizeof(Value) == 32, "a value is four words");
static_assert(std::variant_size_v<ValueVariant> == 30);
static_assert(std::is_same_v<std::variant_alternative_t<29, ValueVariant>, DynamicValue>);

struct ArgumentItem {
  std::optional<SharedString> name;
  Value value;
  NodeSpan value_span;
  NodeSpan span;
};

// The one copy and the one release of values.
inline Value clone_value(const Value& value) { return value; }
inline void drop_value(Value value) { (void)value; }

// The record of the value's type; a dynamic value asks its object.
const NativeTypeRecord& value_type(const Value& value);

Array array_from_values(Value value);
Array array_from_pair(Value first, Value second);
Styles collect_style_list(StyleEntry entry);
SharedVector<ArgumentItem> clone_argument_items(const ArgumentItem* items, std::size_t count);

}  // namespace quorel
