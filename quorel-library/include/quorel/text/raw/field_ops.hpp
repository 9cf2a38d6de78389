#pragma once
// Field types of `raw`: its text, and the syntaxes and theme that are loaded
// when the argument is read. Include only in element definition files.
#include <span>
#include <string>
#include <variant>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/optional_string_field_ops.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/text/raw/load.hpp"
#include "quorel/text/raw/raw.hpp"

namespace quorel {

// Raw text reads, hashes and compares as its joined text, never its spans;
// the debug form names the variant.
template <>
struct FieldOps<RawContent> {
    static Value into(const RawContent& v) { return Value(v.text); }
    static MessageResult<RawContent> from(const Value& v) {
        if (auto* s = v.get_if<SharedString>()) return RawContent{*s, {}};
        return std::unexpected(field_cast_error(accepts(), v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
    static void hash(Hasher128& h, const RawContent& v) {
        h.write_length_prefix(v.text.size());
        h.write_bytes(v.text.data(), v.text.size());
    }
    static bool eq(const RawContent& a, const RawContent& b) {
        return a.text.view() == b.text.view();
    }
    static void debug(std::string& out, const RawContent& v) {
        if (!v.is_lines()) {
            out += "Text(";
            out += repr_string(v.text.view()).view();
            out += ")";
            return;
        }
        out += "Lines([";
        for (std::size_t i = 0; i < v.lines.size(); ++i) {
            if (i) out += ", ";
            out += repr_string(v.lines[i].first.view()).view();
        }
        out += "])";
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
