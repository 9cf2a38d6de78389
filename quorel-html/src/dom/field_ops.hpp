/*
 * Lets tags and attribute lists serve as element fields by giving each the same set of operations:
 * conversion to and from values, accepted types, hashing, comparison and debug text. The work is
 * handed to the functions of the names header. In both, from builds on cast and simplifies its
 * error.
 */
#pragma once
// Field types of the HTML elements. Include only in element definition files.
#include <span>
#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/html/names.hpp"

namespace quorel {

template <>
struct FieldOps<html::HtmlTag> {
    static Value into(html::HtmlTag v) { return html::html_tag_into_value(v); }
    static HintedMessageResult<html::HtmlTag> cast(const Value& v) {
        return html::cast_html_tag(v);
    }
    static MessageResult<html::HtmlTag> from(const Value& v) {
        auto tag = cast(v);
        // The cast error is a list and this result carries a single message, so the first entry is
        // kept and the rest, such as hints, is dropped.
        if (!tag) return std::unexpected(tag.error()[0]);
        return *tag;
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
    // Hashes the interned number, not the characters, so the cost does not depend on the length of
    // the name.
    static void hash(Hasher128& h, html::HtmlTag v) { h.write_u64(v.name().value()); }
    static bool eq(html::HtmlTag a, html::HtmlTag b) { return a == b; }
    static void debug(std::string& out, html::HtmlTag v) { html::debug_html_tag(out, v); }
};

template <>
struct FieldOps<html::HtmlAttrs> {
    static Value into(const html::HtmlAttrs& v) { return html::html_attrs_into_value(v); }
    static HintedMessageResult<html::HtmlAttrs> cast(const Value& v) {
        return html::cast_html_attrs(v);
    }
    static MessageResult<html::HtmlAttrs> from(const Value& v) {
        auto attrs = cast(v);
        if (!attrs) return std::unexpected(attrs.error()[0]);
        return *attrs;
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::dictionary};
        return ids;
    }
    // Hash and equality must agree: both go through the pairs in order, so the same attributes in
    // another order are a different field value.
    static void hash(Hasher128& h, const html::HtmlAttrs& v) { html::hash_html_attrs(h, v); }
    static bool eq(const html::HtmlAttrs& a, const html::HtmlAttrs& b) {
        return html::html_attrs_equal(a, b);
    }
    static void debug(std::string& out, const html::HtmlAttrs& v) {
        html::debug_html_attrs(out, v);
    }
};

}  // namespace quorel
