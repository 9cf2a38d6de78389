/*
 * Adapts the supplement setting to the element field machinery: values enter through cast, and
 * into turns them back. hash and debug peel the nested type in the same order, first auto, then
 * none, then content or function, and eq rests on hash, so those two must change together.
 */
#pragma once
// The supplement setting as an element field. Include only in element
// definition files.
#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/model/supplement.hpp"

namespace quorel {

template <>
struct FieldOps<SupplementValue> {
    static Value into(const SupplementValue& v) { return Castable<SupplementValue>::into_value(v); }
    static HintedMessageResult<SupplementValue> cast(const Value& v) { return cast_supplement(v); }
    static MessageResult<SupplementValue> from(const Value& v) {
        auto result = cast(v);
        // Only the first entry of the error list is passed on; callers that need the rest use
        // cast.
        if (!result) return std::unexpected(result.error()[0]);
        return std::move(*result);
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::content, NativeTypeId::function,
                                               NativeTypeId::none, NativeTypeId::auto_};
        return ids;
    }
    // Auto 0, none 1, content 2, function 3.
    static void hash(Hasher128& h, const SupplementValue& v) {
        if (v.is_auto()) return h.write_u8(0);
        if (!*v.custom) return h.write_u8(1);
        // The two early returns make this double dereference valid: the outer layer is not auto
        // and the inner one is not none.
        const ContentOrFunction& given = **v.custom;
        // The tag follows the variant's order, so a function at index 1 writes 3; reordering the
        // alternatives would change the hashes.
        h.write_u8(uint8_t(2 + given.index()));
        if (const Content* content = std::get_if<Content>(&given)) return hash_content(h, *content);
        hash_value(Value(std::get<Function>(given)), h);
    }
    // Compares 128-bit digests from two fresh hashers, so a difference that hash does not write
    // counts as equal.
    static bool eq(const SupplementValue& a, const SupplementValue& b) {
        Hasher128 x, y;
        hash(x, a);
        hash(y, b);
        return x.finish128() == y.finish128();
    }
    static void debug(std::string& out, const SupplementValue& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        if (!*v.custom) {
            out += "Custom(None)";
            return;
        }
        out += "Custom(Some(";
        if (const Content* content = std::get_if<Content>(&**v.custom))
            debug_content(*content, out);
        else
            out += repr_value(Value(std::get<Function>(**v.custom))).view();
        out += "))";
    }
};

}  // namespace quorel
