#pragma once
// Field types of `raw`: its text, and the syntaxes and theme that are loaded
// when the argument is read. Include only in element definition files.
#include <span>
#include <string>
#include <variant>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/text/raw/load.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {

// Raw text shows and compares as its joined text.
template <>
struct FieldOps<RawText> {
    static Value into(const RawText& v) { return Value(v.text); }
    static MessageResult<RawText> from(const Value& v) {
        if (auto* s = v.get_if<SharedString>()) return RawText{*s, {}};
        return std::unexpected(field_cast_error(accepts(), v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
    static void hash(Hasher128& h, const RawText& v) {
        h.write_length_prefix(v.text.size());
        h.write_bytes(v.text.data(), v.text.size());
    }
    static bool eq(const RawText& a, const RawText& b) { return a.text.view() == b.text.view(); }
    static void debug(std::string& out, const RawText& v) {
        out += repr_string(v.text.view()).view();
    }
};

// The syntaxes read back as the array of their sources and compare by them:
// paths by text, bytes by content. Values are made only by loading (the
// element's own constructor and set rule), never cast.
template <>
struct FieldOps<RawSyntaxList> {
    static Value into(const RawSyntaxList& v);
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::bytes,
                                               NativeTypeId::array};
        return ids;
    }
    // The sources, then each syntax's hash.
    static void hash(Hasher128& h, const RawSyntaxList& v);
    static bool eq(const RawSyntaxList& a, const RawSyntaxList& b);
    static void debug(std::string& out, const RawSyntaxList& v);
};

// Auto, none, or the source of a loaded theme.
template <>
struct FieldOps<RawThemeValue> {
    static Value into(const RawThemeValue& v);
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::bytes,
                                               NativeTypeId::none, NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const RawThemeValue& v);
    static bool eq(const RawThemeValue& a, const RawThemeValue& b);
    static void debug(std::string& out, const RawThemeValue& v);
};

}  // namespace quorel
