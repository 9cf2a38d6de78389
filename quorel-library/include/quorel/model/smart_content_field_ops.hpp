#pragma once
// Content or auto as an element field (a title's body, a caption's
// separator). Include only in element definition files.
#include <span>
#include <string>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"

namespace quorel {

template <>
struct FieldOps<Smart<Content>> {
    static Value into(const Smart<Content>& v) {
        if (v.is_auto()) return Value(AutoValue{});
        return Value(*v.custom);
    }
    // auto; none, a string, a symbol or content as content; anything else
    // fails naming both kinds.
    static MessageResult<Smart<Content>> from(const Value& v) {
        if (v.is<AutoValue>()) return Smart<Content>::automatic();
        if (!(v.is<Content>() || v.is<NoneValue>() || v.is<SharedString>() || v.is<Symbol>()))
            return std::unexpected(field_cast_error(accepts(), v));
        return Smart<Content>::of(QTRY(content_from_value(v)));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::content, NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<Content>& v) {
        h.write_u64(v.is_auto() ? 0 : 1);
        if (!v.is_auto()) hash_content(h, *v.custom);
    }
    static bool eq(const Smart<Content>& a, const Smart<Content>& b) {
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        return content_eq(*a.custom, *b.custom);
    }
    static void debug(std::string& out, const Smart<Content>& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        out += "Custom(";
        debug_content(*v.custom, out);
        out += ')';
    }
};

}  // namespace quorel
