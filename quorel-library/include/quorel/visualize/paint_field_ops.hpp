/*
 * Lets element fields hold an optional paint, with or without an auto state, by defining how such
 * a field is converted, hashed, compared and printed. The specialisation with auto settles that
 * state first and hands the rest to the simpler one, except for casting and the list of accepted
 * types.
 */
#pragma once
// Paints as element fields: none or a paint, and auto, none or a paint.
// Include only in element definition files.
#include <optional>
#include <span>
#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/visualize/auto_or_casts.hpp"
#include "quorel/visualize/paint.hpp"

namespace quorel {

// None, or a paint.
template <>
struct FieldOps<std::optional<Paint>> {
    static Value into(const std::optional<Paint>& v) {
        return v ? paint_into_value(*v) : Value(NoneValue{});
    }
    static MessageResult<std::optional<Paint>> from(const Value& v) {
        return message_only(Castable<std::optional<Paint>>::cast_from_value(v));
    }
    // The static array lets the span outlive the call. The list is separate from the cast in
    // `from`, so the two must be kept in step.
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::color, NativeTypeId::gradient,
                                               NativeTypeId::tiling, NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, const std::optional<Paint>& v) {
        // The presence word makes none leave a mark in the hash. None writes 0; a solid colour
        // writes 1, then its kind word 0 and its components.
        h.write_u64(v ? 1 : 0);
        if (v) hash_paint(*v, h);
    }
    static bool eq(const std::optional<Paint>& a, const std::optional<Paint>& b) {
        if (a.has_value() != b.has_value()) return false;
        // Presence already agrees, so testing `a` alone covers both: two nones are equal and
        // neither is dereferenced.
        return !a || paints_equal(*a, *b);
    }
    static void debug(std::string& out, const std::optional<Paint>& v) {
        if (!v) {
            out += "None";
            return;
        }
        out += "Some(" + repr_paint(*v) + ")";
    }
};

// auto, none, or a paint.
template <>
struct FieldOps<Smart<std::optional<Paint>>> {
    static Value into(const Smart<std::optional<Paint>>& v) {
        if (v.is_auto()) return Value(AutoValue{});
        // Outside auto, `custom` holds the inner optional, which may itself be none.
        return FieldOps<std::optional<Paint>>::into(*v.custom);
    }
    static MessageResult<Smart<std::optional<Paint>>> from(const Value& v) {
        return message_only(cast_auto_optional_paint(v));
    }
    static std::span<const NativeTypeId> accepts() {
        // Repeats the list above with auto added; a type added there belongs here too.
        static constexpr NativeTypeId ids[] = {NativeTypeId::color, NativeTypeId::gradient,
                                               NativeTypeId::tiling, NativeTypeId::none,
                                               NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<std::optional<Paint>>& v) {
        // The words nest: auto writes 0, none writes 1, 0, and a gradient writes 1, 1, then its
        // kind word 1 and its payload.
        h.write_u64(v.is_auto() ? 0 : 1);
        if (!v.is_auto()) FieldOps<std::optional<Paint>>::hash(h, *v.custom);
    }
    static bool eq(const Smart<std::optional<Paint>>& a, const Smart<std::optional<Paint>>& b) {
        // Past this line neither side is auto, so both `custom` values can be read.
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        return FieldOps<std::optional<Paint>>::eq(*a.custom, *b.custom);
    }
    static void debug(std::string& out, const Smart<std::optional<Paint>>& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        out += "Custom(";
        // An explicit none prints as Custom(None), which keeps it distinct from Auto.
        FieldOps<std::optional<Paint>>::debug(out, *v.custom);
        out += ')';
    }
};

}  // namespace quorel
