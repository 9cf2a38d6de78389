#pragma once
// Field types of `par` for the element machinery. Include only in element
// definition files (after element_define.hpp).
#include <bit>
#include <cstdint>
#include <span>
#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/model/par.hpp"

namespace quorel {

namespace par_field_ops {

using ::quorel::message_only;

// Conversion, cast, showing and hashing through the value form.
template <class T>
struct CastOps {
    static Value into(const T& v) { return Castable<T>::into_value(v); }
    static HintedMessageResult<T> cast(const Value& v) { return Castable<T>::cast_from_value(v); }
    static MessageResult<T> from(const Value& v) { return message_only(cast(v)); }
    static void hash(Hasher128& h, const T& v) { hash_value(into(v), h); }
    static void debug(std::string& out, const T& v) { out += repr_value(into(v)).view(); }
};

template <NativeTypeId... Ids>
std::span<const NativeTypeId> kinds() {
    static constexpr NativeTypeId ids[] = {Ids...};
    return ids;
}

}  // namespace par_field_ops

template <>
struct FieldOps<JustificationLimits> : par_field_ops::CastOps<JustificationLimits> {
    static std::span<const NativeTypeId> accepts() {
        return par_field_ops::kinds<NativeTypeId::dictionary>();
    }
    static void hash(Hasher128& h, const JustificationLimits& v) { quorel::hash(h, v); }
    static void debug(std::string& out, const JustificationLimits& v) {
        debug_justification_limits(out, v);
    }
    static bool eq(const JustificationLimits& a, const JustificationLimits& b) {
        return justification_limits_equal(a, b);
    }
};

template <>
struct FieldOps<FirstLineIndent> : par_field_ops::CastOps<FirstLineIndent> {
    static std::span<const NativeTypeId> accepts() {
        return par_field_ops::kinds<NativeTypeId::length, NativeTypeId::dictionary>();
    }
    static bool eq(const FirstLineIndent& a, const FirstLineIndent& b) {
        return lengths_equal(a.amount, b.amount) && a.all == b.all;
    }
    // Through the value form, a dictionary built for the purpose: every
    // paragraph hashes the indent, mostly the same one, so the form last
    // built on this thread is kept for an indent of the very same bits.
    static void hash(Hasher128& h, const FirstLineIndent& v) {
        struct Last {
            bool known = false;
            uint64_t abs = 0;
            uint64_t em = 0;
            bool all = false;
            Value value;
        };
        thread_local Last last;
        const uint64_t abs = std::bit_cast<uint64_t>(v.amount.abs.to_raw());
        const uint64_t em = std::bit_cast<uint64_t>(v.amount.em.get());
        if (!last.known || last.abs != abs || last.em != em || last.all != v.all) {
            last.value = into(v);
            last.abs = abs;
            last.em = em;
            last.all = v.all;
            last.known = true;
        }
        hash_value(last.value, h);
    }
};

template <>
struct FieldOps<Smart<LineBreakStrategy>> : par_field_ops::CastOps<Smart<LineBreakStrategy>> {
    static std::span<const NativeTypeId> accepts() {
        return par_field_ops::kinds<NativeTypeId::str, NativeTypeId::auto_>();
    }
    static void hash(Hasher128& h, const Smart<LineBreakStrategy>& v) {
        h.write_u8(v.is_auto() ? 2 : uint8_t(*v.custom));
    }
    static bool eq(const Smart<LineBreakStrategy>& a, const Smart<LineBreakStrategy>& b) {
        return a.custom == b.custom;
    }
};

}  // namespace quorel
