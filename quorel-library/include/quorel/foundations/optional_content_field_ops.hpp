/*
 * Gives element fields of these two types their conversions to and from values, their hash,
 * equality and debug text. The auto-aware form settles auto itself and passes what remains to the
 * plain form through `*v.custom`, so the none-or-content rules stand in one place; only `from` and
 * `accepts` do not delegate. In both forms `hash` and `eq` split the cases alike.
 */
#pragma once
// Optional content as an element field: none or content (a shape's body, a
// page's background, an outline entry's fill), and auto, none or content (a
// page's header and footer, an outline's title). Include only in element
// definition files.
#include <optional>
#include <span>
#include <string>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/optional_content_cast.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

// None, or content.
template <>
struct FieldOps<std::optional<Content>> {
    static Value into(const std::optional<Content>& v) {
        return v ? Value(*v) : Value(NoneValue{});
    }
    static MessageResult<std::optional<Content>> from(const Value& v) {
        // The cast also turns strings and symbols into content, so more values pass here than the
        // two types that `accepts` lists.
        return message_only(cast_shape_body(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::content, NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, const std::optional<Content>& v) {
        h.write_u64(v ? 1 : 0);
        if (v) hash_content(h, *v);
    }
    static bool eq(const std::optional<Content>& a, const std::optional<Content>& b) {
        if (a.has_value() != b.has_value()) return false;
        // Presence is known to match here, so an empty `a` means both are none, and both
        // dereferences are reached only with content on each side.
        return !a || content_eq(*a, *b);
    }
    static void debug(std::string& out, const std::optional<Content>& v) {
        if (!v) {
            out += "None";
            return;
        }
        out += "Some(";
        debug_content(*v, out);
        out += ')';
    }
};

// auto, none, or content.
template <>
struct FieldOps<Smart<std::optional<Content>>> {
    static Value into(const Smart<std::optional<Content>>& v) {
        if (v.is_auto()) return Value(AutoValue{});
        return FieldOps<std::optional<Content>>::into(*v.custom);
    }
    static MessageResult<Smart<std::optional<Content>>> from(const Value& v) {
        return message_only(cast_smart_optional_content(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::content, NativeTypeId::none,
                                               NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<std::optional<Content>>& v) {
        // Auto feeds 0 alone, none feeds 1 then 0, and content feeds 1, 1 and then itself, so the
        // three states stay distinct.
        h.write_u64(v.is_auto() ? 0 : 1);
        if (!v.is_auto()) FieldOps<std::optional<Content>>::hash(h, *v.custom);
    }
    static bool eq(const Smart<std::optional<Content>>& a, const Smart<std::optional<Content>>& b) {
        // One auto gives false and two give true; past this line `custom` can be dereferenced on
        // both sides.
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        return FieldOps<std::optional<Content>>::eq(*a.custom, *b.custom);
    }
    static void debug(std::string& out, const Smart<std::optional<Content>>& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        // The layers nest: an explicit none prints as Custom(None), content as Custom(Some(…)).
        out += "Custom(";
        FieldOps<std::optional<Content>>::debug(out, *v.custom);
        out += ')';
    }
};

}  // namespace quorel
