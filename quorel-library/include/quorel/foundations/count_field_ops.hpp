#pragma once
// Counts as element fields: a count from markup, counts of at least one, a
// count or auto, and a positive count or none. Include only in element
// definition files (after element_define.hpp).
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/element_define.hpp"

namespace quorel {

// A count from markup (an enumeration number): an integer when it fits, else
// a float, as counts are everywhere.
template <>
struct FieldOps<uint64_t> {
    static Value into(uint64_t v) {
        if (v <= uint64_t(INT64_MAX)) return Value(int64_t(v));
        return Value(double(v));
    }
    static MessageResult<uint64_t> from(const Value& v) {
        if (auto* i = v.get_if<int64_t>(); i && *i >= 0) return uint64_t(*i);
        return std::unexpected(field_cast_error(accepts(), v));
    }
    // A negative integer: "number must be at least zero".
    static HintedMessageResult<uint64_t> cast(const Value& v) {
        return Castable<uint64_t>::cast_from_value(v);
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::int_};
        return ids;
    }
    static void hash(Hasher128& h, uint64_t v) { h.write_u64(v); }
    static bool eq(uint64_t a, uint64_t b) { return a == b; }
    static void debug(std::string& out, uint64_t v) { out += std::to_string(v); }
};

// Counts of at least one, and of at least one within 32 bits.
template <class T>
struct PositiveCountFieldOps {
    static Value into(T v) { return Castable<T>::into_value(v); }
    static HintedMessageResult<T> cast(const Value& v) { return Castable<T>::cast_from_value(v); }
    static MessageResult<T> from(const Value& v) {
        auto result = cast(v);
        if (!result) return std::unexpected(result.error()[0]);
        return *result;
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::int_};
        return ids;
    }
    static void hash(Hasher128& h, T v) { h.write_u64(v.value); }
    static bool eq(T a, T b) { return a.value == b.value; }
    static void debug(std::string& out, T v) { out += std::to_string(v.value); }
};
template <>
struct FieldOps<PositiveInt> : PositiveCountFieldOps<PositiveInt> {};
template <>
struct FieldOps<PositiveU32> : PositiveCountFieldOps<PositiveU32> {};

// `x` and `y` of cells and lines: auto, or a count.
template <>
struct FieldOps<Smart<uint64_t>> {
    static Value into(const Smart<uint64_t>& v) {
        return v.is_auto() ? Value(AutoValue{}) : FieldOps<uint64_t>::into(*v.custom);
    }
    static HintedMessageResult<Smart<uint64_t>> cast(const Value& v) {
        return Castable<Smart<uint64_t>>::cast_from_value(v);
    }
    static MessageResult<Smart<uint64_t>> from(const Value& v) { return message_only(cast(v)); }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::int_, NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<uint64_t>& v) {
        h.write_u64(v.is_auto() ? 0 : 1);
        if (!v.is_auto()) h.write_u64(*v.custom);
    }
    static bool eq(const Smart<uint64_t>& a, const Smart<uint64_t>& b) {
        return a.custom == b.custom;
    }
    static void debug(std::string& out, const Smart<uint64_t>& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        out += "Custom(" + std::to_string(*v.custom) + ")";
    }
};

// The end of a line: none, or a positive count.
template <>
struct FieldOps<std::optional<PositiveInt>> {
    static Value into(const std::optional<PositiveInt>& v) {
        return v ? Castable<PositiveInt>::into_value(*v) : Value(NoneValue{});
    }
    static HintedMessageResult<std::optional<PositiveInt>> cast(const Value& v) {
        return cast_optional_positive_int(v);
    }
    static MessageResult<std::optional<PositiveInt>> from(const Value& v) {
        return message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::int_, NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, const std::optional<PositiveInt>& v) {
        h.write_bool(v.has_value());
        if (v) h.write_u64(v->value);
    }
    static bool eq(const std::optional<PositiveInt>& a, const std::optional<PositiveInt>& b) {
        if (!a || !b) return a.has_value() == b.has_value();
        return a->value == b->value;
    }
    static void debug(std::string& out, const std::optional<PositiveInt>& v) {
        out += v ? "Some(" + std::to_string(v->value) + ")" : std::string("None");
    }
};

}  // namespace quorel
