#pragma once
// The static registration records of the built-in types.
#include <cstdint>
#include <span>
#include <string_view>

namespace quorel {

// The 29 types a `Value` holds in a variant of their own, in variant order;
// `NativeTypeId` and `ValueKind` are both made from this one list.
// clang-format off
#define QUOREL_VARIANT_TYPES(X) \
    X(none) X(auto_) X(bool_) X(int_) X(float_) X(length) X(angle) X(ratio) X(relative) \
    X(fraction) X(color) X(gradient) X(tiling) X(symbol) X(version) X(str) X(bytes) \
    X(label) X(datetime) X(decimal) X(duration) X(content) X(styles) X(array) X(dictionary) \
    X(function) X(arguments) X(type) X(module)
// clang-format on

// The 29 variant types in variant order, then the eight dynamic ones.
enum class NativeTypeId : uint8_t {
// clang-format off
#define QUOREL_TYPE_ENUMERATOR(name) name,
    QUOREL_VARIANT_TYPES(QUOREL_TYPE_ENUMERATOR)
#undef QUOREL_TYPE_ENUMERATOR
    // clang-format on
    alignment,
    direction,
    regex,
    selector,
    location,
    counter,
    state,
    stroke,
};
inline constexpr std::size_t native_type_count = std::size_t(NativeTypeId::stroke) + 1;

// One per built-in type, never copied: its address is the type's identity.
struct NativeTypeRecord {
    NativeTypeId id;
    std::string_view name;       // "int"
    std::string_view long_name;  // "integer", used in messages
    std::string_view title;      // "Integer"
    std::string_view docs;
    std::span<const std::string_view> keywords;
};

const NativeTypeRecord& native_type(NativeTypeId id);
std::span<const NativeTypeRecord> native_types();

// A `type` value: a reference to a static record.
class Type {
  public:
    constexpr explicit Type(const NativeTypeRecord& record) : record_(&record) {}
    explicit Type(NativeTypeId id) : record_(&native_type(id)) {}
    const NativeTypeRecord& record() const { return *record_; }
    std::string_view name() const { return record_->name; }
    std::string_view long_name() const { return record_->long_name; }
    friend bool operator==(Type a, Type b) { return a.record_ == b.record_; }

  private:
    const NativeTypeRecord* record_;
};

}  // namespace quorel
