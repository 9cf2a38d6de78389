#pragma once
// HTML element and attribute names. Names a document gives are checked
// against the HTML syntax of names before they are interned; names the
// program writes itself are constants.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/interned_name.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel::html {

// An element name, stored as written: `DIV` and `div` are two tags.
class HtmlTag {
  public:
    HtmlTag() = default;  // the empty name, which no check lets through
    // A document's tag name: "tag name must not be empty", a bad character,
    // or one of the custom element rules.
    static MessageResult<HtmlTag> intern(std::string_view text);
    // A name of the program's own: ASCII letters and digits only; anything
    // else is an internal error.
    static HtmlTag constant(std::string_view text);

    InternedName name() const noexcept { return name_; }
    ResolvedName resolve() const { return name_.resolve(); }
    friend bool operator==(HtmlTag, HtmlTag) = default;

  private:
    explicit HtmlTag(InternedName name) : name_(name) {}
    InternedName name_;
};

// An attribute name, with the same equality and case rules as tags.
class HtmlAttr {
  public:
    HtmlAttr() = default;
    static MessageResult<HtmlAttr> intern(std::string_view text);
    static HtmlAttr constant(std::string_view text);

    InternedName name() const noexcept { return name_; }
    ResolvedName resolve() const { return name_.resolve(); }
    friend bool operator==(HtmlAttr, HtmlAttr) = default;

  private:
    explicit HtmlAttr(InternedName name) : name_(name) {}
    InternedName name_;
};

// One element's attributes in the order they were added; a repeated name is
// a second pair, never merged.
struct HtmlAttrs {
    SharedVector<std::pair<HtmlAttr, SharedString>> pairs;

    void push(HtmlAttr name, SharedString value) { pairs.push_back({name, std::move(value)}); }
    bool empty() const noexcept { return pairs.empty(); }
    std::size_t size() const noexcept { return pairs.size(); }
};
bool html_attrs_equal(const HtmlAttrs& a, const HtmlAttrs& b);
// The number of pairs, then each name's identifier and value text.
void hash_html_attrs(Hasher128& hasher, const HtmlAttrs& attrs);
// `HtmlAttrs([(name, "value"), ...])`.
void debug_html_attrs(std::string& out, const HtmlAttrs& attrs);
// `<name>`.
void debug_html_tag(std::string& out, HtmlTag tag);

// A string or a symbol's text, through the tag check.
HintedMessageResult<HtmlTag> cast_html_tag(const Value& value);
// A dictionary, entry by entry: the key's check, then the value as a string;
// the first failing entry ends the cast.
HintedMessageResult<HtmlAttrs> cast_html_attrs(const Value& value);
Value html_tag_into_value(HtmlTag tag);
// A later pair of a repeated name replaces the value in the first one's place.
Value html_attrs_into_value(const HtmlAttrs& attrs);

}  // namespace quorel::html
