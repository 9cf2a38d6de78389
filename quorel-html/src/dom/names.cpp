/*
 * Checks, interns and converts the names of HTML tags and attributes. Text from a document goes
 * through the intern functions, which report bad input as a message, while names written in C++ go
 * through the constant functions, which throw an internal error. The cast functions turn values
 * into tags and attribute lists by way of intern, and the into_value functions lead back.
 * Equality, hashing and debug output of attribute lists all follow the order of the pairs.
 */
#include "quorel/html/names.hpp"

#include <array>
#include <optional>

#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::html {

namespace {

// The next code point of valid UTF-8 text, advancing `at`.
char32_t next_code_point(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
    // three, otherwise four.
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Keeps a sequence cut off at the end of the text from being read past it.
    if (at + length > text.size()) length = text.size() - at;
    // The mask strips the length bits from the lead byte, and each following byte adds six bits.
    // For the bytes C3 A9 the length is 2, the mask is 0x7F >> 2 = 0x1F, the lead leaves 3, and (3
    // << 6) | 0x29 gives 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(at + i) & 0x3F);
    at += length;
    return c;
}

std::string_view code_point_text(std::string_view text, std::size_t from, std::size_t to) {
    return text.substr(from, to - from);
}

// Quotes the character through repr_string, so that control characters can be shown in the
// message.
SharedString bad_character(std::string_view character, std::string_view what) {
    return SharedString("the character " + repr_string(character).str() + " is not valid in " +
                        std::string(what));
}

constexpr std::array<std::string_view, 8> kReservedCustomNames{
    "annotation-xml", "color-profile",    "font-face",      "font-face-src",
    "font-face-uri",  "font-face-format", "font-face-name", "missing-glyph"};

bool is_ascii_alnum(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool attribute_character_rejected(char32_t c) {
    // Control characters: the range up to 0x1F, then 0x7F together with the range up to 0x9F.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    switch (c) {
        case ' ':
        case '"':
        case '\'':
        case '/':
        case '=':
        case '>':
            return true;
        default:
            break;
    }
    // Unicode noncharacters. Besides this block, the last two code points of every plane are
    // refused: the mask ignores the lowest bit and the plane, so 0x1FFFE and 0x1FFFF both give
    // 0xFFFE.
    if (c >= 0xFDD0 && c <= 0xFDEF) return true;
    return (c & 0xFFFE) == 0xFFFE;
}

}  // namespace

// A hyphen anywhere makes the name a custom element name, and the stricter rules apply to those
// alone: "DIV" passes, "my-Div" does not.
MessageResult<HtmlTag> HtmlTag::intern(std::string_view text) {
    if (text.empty()) return std::unexpected(SharedString("tag name must not be empty"));
    bool custom = false, upper = false;
    // Every character first: a bad one outranks the custom element rules.
    for (std::size_t at = 0; at < text.size();) {
        // Remembers where the character began, because next_code_point moves the position past it
        // and the message needs its whole byte sequence.
        const std::size_t start = at;
        const char32_t c = next_code_point(text, at);
        if (c == '-') {
            custom = true;
        } else if (is_ascii_alnum(c)) {
            upper |= c >= 'A' && c <= 'Z';
        } else {
            return std::unexpected(bad_character(code_point_text(text, start, at), "a tag name"));
        }
    }
    if (custom) {
        // Reading the first byte is enough, since all characters are known to be ASCII by now.
        // This also refuses names that begin with a hyphen or a digit, such as "1-a".
        if (text[0] < 'a' || text[0] > 'z')
            return std::unexpected(
                SharedString("custom element name must start with a lowercase letter"));
        if (upper)
            return std::unexpected(
                SharedString("custom element name must not contain uppercase letters"));
        // The reserved names all contain a hyphen, so testing them only for custom names misses
        // none.
        for (std::string_view reserved : kReservedCustomNames)
            if (text == reserved)
                return std::unexpected(
                    SharedString("name is reserved and not valid for a custom element"));
    }
    return HtmlTag(InternedName::intern(text));
}

// Narrower than intern: only ASCII letters and digits pass, so a custom element name with its
// hyphen throws here and has to go through intern.
HtmlTag HtmlTag::constant(std::string_view text) {
    if (text.empty()) throw_internal_error("tag name must not be empty");
    for (char c : text)
        if (!is_ascii_alnum(static_cast<unsigned char>(c)))
            throw_internal_error("not all characters are valid in a tag name");
    return HtmlTag(InternedName::intern_constant(text));
}

// Unlike tag names, attribute names may hold any character that is not expressly rejected,
// including letters outside ASCII.
MessageResult<HtmlAttr> HtmlAttr::intern(std::string_view text) {
    if (text.empty()) return std::unexpected(SharedString("attribute name must not be empty"));
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        if (attribute_character_rejected(next_code_point(text, at)))
            return std::unexpected(
                bad_character(code_point_text(text, start, at), "an attribute name"));
    }
    return HtmlAttr(InternedName::intern(text));
}

HtmlAttr HtmlAttr::constant(std::string_view text) {
    if (text.empty()) throw_internal_error("attribute name must not be empty");
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Works on bytes without decoding, so everything from 0x80 up is refused. For ASCII the
        // rejected characters are the same as in attribute_character_rejected, and a change to one
        // list belongs in the other as well.
        if (b >= 0x80 || b <= 0x1F || b == 0x7F || c == ' ' || c == '"' || c == '\'' || c == '/' ||
            c == '=' || c == '>')
            throw_internal_error("not all characters are valid in an attribute name");
    }
    return HtmlAttr(InternedName::intern_constant(text));
}

bool html_attrs_equal(const HtmlAttrs& a, const HtmlAttrs& b) {
    // Comparing sizes first also keeps the index within both lists in the loop below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a.pairs[i].first != b.pairs[i].first ||
            a.pairs[i].second.view() != b.pairs[i].second.view())
            return false;
    return true;
}

// The length prefixes mark where the list and each value end, so that bytes cannot move from one
// value to the next and leave the hashed input unchanged.
void hash_html_attrs(Hasher128& hasher, const HtmlAttrs& attrs) {
    hasher.write_length_prefix(attrs.size());
    for (const auto& [name, value] : attrs.pairs) {
        hasher.write_u64(name.name().value());
        hasher.write_length_prefix(value.size());
        hasher.write_bytes(value.data(), value.size());
    }
}

void debug_html_attrs(std::string& out, const HtmlAttrs& attrs) {
    out += "HtmlAttrs([";
    bool first = true;
    for (const auto& [name, value] : attrs.pairs) {
        if (!first) out += ", ";
        first = false;
        ResolvedName text = name.resolve();
        out += '(';
        out += text.view();
        out += ", ";
        out += repr_string(value.view()).view();
        out += ')';
    }
    out += "])";
}

void debug_html_tag(std::string& out, HtmlTag tag) {
    ResolvedName text = tag.resolve();
    out += '<';
    out += text.view();
    out += '>';
}

// Fails in two ways: the value does not convert to a string, or its text is no valid tag name. The
// second error is a plain message and is converted to the hinted form.
HintedMessageResult<HtmlTag> cast_html_tag(const Value& value) {
    SharedString text = QTRY(cast_value_to_str(value));
    MessageResult<HtmlTag> tag = HtmlTag::intern(text.view());
    if (!tag) return std::unexpected(hinted_message_from_text(std::move(tag).error()));
    return *tag;
}

HintedMessageResult<HtmlAttrs> cast_html_attrs(const Value& value) {
    const Dictionary* dict = value.get_if<Dictionary>();
    if (!dict)
        return std::unexpected(
            describe_cast_error(accepted_types({NativeTypeId::dictionary}), value));
    // The two spans run in parallel: the key and the value at one index belong together.
    std::span<const SharedString> keys = dictionary_key_span(*dict);
    std::span<const Value> values = dictionary_value_span(*dict);
    HtmlAttrs attrs;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The first bad name or value ends the cast, and the attributes gathered so far are
        // discarded. Otherwise the list keeps the order of the dictionary.
        MessageResult<HtmlAttr> name = HtmlAttr::intern(keys[i].view());
        if (!name) return std::unexpected(hinted_message_from_text(std::move(name).error()));
        SharedString text = QTRY(cast_value_to_str(values[i]));
        attrs.push(*name, std::move(text));
    }
    return attrs;
}

Value html_tag_into_value(HtmlTag tag) {
    ResolvedName text = tag.resolve();
    return Value(SharedString(text.view()));
}

// The reverse of cast_html_attrs: names become string keys, and each value is stored as a string.
Value html_attrs_into_value(const HtmlAttrs& attrs) {
    Dictionary dict = dictionary_new();
    for (const auto& [name, value] : attrs.pairs) {
        ResolvedName text = name.resolve();
        dictionary_insert(dict, SharedString(text.view()), Value(value));
    }
    return Value(std::move(dict));
}

}  // namespace quorel::html
