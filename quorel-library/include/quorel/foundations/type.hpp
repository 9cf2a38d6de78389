#pragma once
// The static registration records of the built-in types.
#include <cstdint>
#include <span>
#include <string_view>

namespace quorel {

// The 29 variant types in variant order, then the eight dynamic ones.
enum class NativeTypeId : uint8_t {
    none,
    auto_,
    bool_,
    int_,
    float_,
    length,
    angle,
    ratio,
    relative,
    fraction,
    color,
    gradient,
    tiling,
    symbol,
    version,
    str,
    bytes,
    label,
    datetime,
    decimal,
    duration,
    content,
    styles,
    array,
    dictionary,
    function,
    arguments,
    type,
    module,
    alignment,
    direction,
    regex,
    selector,
    location,
    counter,
    state,
    stroke,
};
inline constexpr std::size_t native_type_count = 37;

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
