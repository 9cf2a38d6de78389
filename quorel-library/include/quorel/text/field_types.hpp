#pragma once
// Field types of the markup elements that the generic element machinery does
// not know: strings, lengths, colours, labels, counts and fields that accept
// any value. Include only in element definition files (after
// element_define.hpp).
#include <cstdint>
#include <span>
#include <string>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/count_field_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/visualize/color.hpp"

namespace quorel {

// Hashing and showing through the value form keeps these in step with values.
template <class T, NativeTypeId Id>
struct ValueBackedFieldOps {
    static Value into(const T& v) { return Value(v); }
    static MessageResult<T> from(const Value& v) {
        if (auto* t = v.template get_if<T>()) return *t;
        return std::unexpected(field_cast_error(accepts(), v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {Id};
        return ids;
    }
    static void hash(Hasher128& h, const T& v) { hash_value(Value(v), h); }
    static void debug(std::string& out, const T& v) { out += repr_value(Value(v)).view(); }
};

template <>
struct FieldOps<SharedString> : ValueBackedFieldOps<SharedString, NativeTypeId::str> {
    static bool eq(const SharedString& a, const SharedString& b) { return a.view() == b.view(); }
};
template <>
struct FieldOps<Length> : ValueBackedFieldOps<Length, NativeTypeId::length> {
    static bool eq(Length a, Length b) { return lengths_equal(a, b); }
};
template <>
struct FieldOps<Color> : ValueBackedFieldOps<Color, NativeTypeId::color> {
    static bool eq(const Color& a, const Color& b) { return color_eq(a, b); }
};
template <>
struct FieldOps<Label> : ValueBackedFieldOps<Label, NativeTypeId::label> {
    static bool eq(Label a, Label b) { return a.name == b.name; }
};

// A field whose accepted kinds are checked by its own element, not here.
template <>
struct FieldOps<Value> {
    static Value into(const Value& v) { return v; }
    static MessageResult<Value> from(const Value& v) { return v; }
    static std::span<const NativeTypeId> accepts() { return {}; }
    static void hash(Hasher128& h, const Value& v) { hash_value(v, h); }
    static bool eq(const Value& a, const Value& b) {
        Hasher128 x, y;
        hash_value(a, x);
        hash_value(b, y);
        return x.finish128() == y.finish128();
    }
    static void debug(std::string& out, const Value& v) { out += repr_value(v).view(); }
};

}  // namespace quorel

// The stored forms of the text properties, so that every file that reads
// `text` fields through the templates sees the same operations.
#include "quorel/text/text_field_ops.hpp"
