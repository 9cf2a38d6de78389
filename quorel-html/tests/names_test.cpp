/*
 * Checks how tag and attribute names are validated, both when markup calls `html.elem` and when
 * C++ code builds names and attribute lists directly. The markup tests evaluate a short source
 * string and compare its printed result, so an error's message and its byte range are checked
 * together. The direct tests cover interned and constant names, and the pair list that holds
 * attributes, including its conversion to and from a dictionary.
 */
#include <gtest/gtest.h>

#include <string>

#include "html_test_support.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/html/names.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::html {
namespace {

using testing::eval_markup;

struct NameCase {
    const char* name;
    const char* error;  // empty: accepted
};

// The tag is the first argument: errors point at the string (byte 11 on).
TEST(HtmlTagNames, CheckedAtTheTag) {
    // The custom element rules apply once a name has a hyphen: "DIV" and "1x" pass, while
    // "my-Elem" does not. "My-elem" breaks two of them and reports the bad start, and "x-_"
    // reports its invalid character. Reserved names must match as a whole, so "font-face-x"
    // passes.
    const NameCase cases[] = {
        {"h1", ""},
        {"1x", ""},
        {"DIV", ""},
        {"x-", ""},
        {"font-face-x", ""},
        {"-x", "custom element name must start with a lowercase letter"},
        {"My-elem", "custom element name must start with a lowercase letter"},
        {"my-Elem", "custom element name must not contain uppercase letters"},
        {"font-face", "name is reserved and not valid for a custom element"},
        {"missing-glyph", "name is reserved and not valid for a custom element"},
        {"my_elem", "the character \"_\" is not valid in a tag name"},
        {"x-_", "the character \"_\" is not valid in a tag name"},
        {"dív", "the character \"í\" is not valid in a tag name"},
        {"", "tag name must not be empty"},
    };
    for (const NameCase& c : cases) {
        // The size counts UTF-8 bytes with both quotes: "dív" gives 6, hence the range 11..17.
        const std::string literal = "\"" + std::string(c.name) + "\"";
        const std::string got = eval_markup("#html.elem(" + literal + ")");
        const std::string expected = *c.error ? "error: " + std::string(c.error) + " @11.." +
                                                    std::to_string(11 + literal.size())
                                              : "elem(tag: " + literal + ")";
        EXPECT_EQ(got, expected) << c.name;
    }
}

TEST(HtmlTagNames, KeptAsWrittenAndFromSymbols) {
    // Case is kept, so the two spellings are different tags, while `intern` and `constant` agree
    // on the same spelling.
    EXPECT_NE(*HtmlTag::intern("DIV"), *HtmlTag::intern("div"));
    EXPECT_EQ(*HtmlTag::intern("div"), HtmlTag::constant("div"));
    // A symbol is first turned into its text, so it fails on the character and not on its type.
    EXPECT_EQ(eval_markup("#html.elem(sym.pi)"),
              "error: the character \"π\" is not valid in a tag name @11..17");
    EXPECT_EQ(eval_markup("#html.elem(1)"), "error: expected string, found integer @11..12");
}

// Keys are checked by the attribute rules; errors point at the dictionary.
TEST(HtmlAttrNames, CheckedAtTheDictionary) {
    // Keys are freer than tag names: "<", "é" and uppercase letters pass.
    const NameCase cases[] = {
        {"data-x", ""},
        {"aria-label", ""},
        {"a<b", ""},
        {"é", ""},
        {"ON", ""},
        {"a b", "the character \" \" is not valid in an attribute name"},
        {"a=b", "the character \"=\" is not valid in an attribute name"},
        {"a/", "the character \"/\" is not valid in an attribute name"},
        {"a\\u{FDD0}", "the character \"\\u{fdd0}\" is not valid in an attribute name"},
        {"\\u{1FFFE}", "the character \"\\u{1fffe}\" is not valid in an attribute name"},
        {"\\u{9F}", "the character \"\\u{9f}\" is not valid in an attribute name"},
        {"", "attribute name must not be empty"},
    };
    for (const NameCase& c : cases) {
        // The dictionary starts at byte 23, after `#html.elem("p", attrs: `, and its size counts
        // an escape as written in the source, not as the character it yields.
        const std::string dict = "(\"" + std::string(c.name) + "\": \"v\")";
        const std::string got = eval_markup("#html.elem(\"p\", attrs: " + dict + ")");
        if (*c.error) {
            EXPECT_EQ(
                got, "error: " + std::string(c.error) + " @23.." + std::to_string(23 + dict.size()))
                << c.name;
        } else {
            // Comparing the prefix alone leaves open how the repr writes the key.
            EXPECT_TRUE(got.starts_with("elem(tag: \"p\", attrs: (")) << c.name << ": " << got;
        }
    }
}

TEST(HtmlAttrNames, ValuesAndOrderOfFailures) {
    // The error covers the whole dictionary, 14 bytes from 23 to 37, and not just the value `1`.
    EXPECT_EQ(eval_markup("#html.elem(\"p\", attrs: (a: \"x\", b: 1))"),
              "error: expected string, found integer @23..37");
    // The bad key of the first entry wins over the bad value of the second.
    EXPECT_EQ(eval_markup("#html.elem(\"p\", attrs: (\"a b\": \"x\", c: 1))"),
              "error: the character \" \" is not valid in an attribute name @23..41");
    EXPECT_EQ(eval_markup("#html.elem(\"p\", attrs: \"x\")"),
              "error: expected dictionary, found string @23..26");
    EXPECT_EQ(eval_markup("#html.elem(\"p\", attrs: (title: sym.pi))"),
              "elem(tag: \"p\", attrs: (title: \"π\"))");
}

// Pushing never merges: the second "id" is a third pair. Conversion to a dictionary does merge,
// and there "id" stays in first place but takes the later value "c".
TEST(HtmlAttrs, ListKeepsEveryPairAndValueKeepsTheFirstPlace) {
    HtmlAttrs attrs;
    attrs.push(HtmlAttr::constant("id"), SharedString("a"));
    attrs.push(HtmlAttr::constant("class"), SharedString("b"));
    attrs.push(HtmlAttr::constant("id"), SharedString("c"));
    ASSERT_EQ(attrs.size(), 3u);
    std::string debug;
    debug_html_attrs(debug, attrs);
    EXPECT_EQ(debug, "HtmlAttrs([(id, \"a\"), (class, \"b\"), (id, \"c\")])");
    EXPECT_EQ(repr_value(html_attrs_into_value(attrs)).str(), "(id: \"c\", class: \"b\")");

    HtmlAttrs reordered;
    reordered.push(HtmlAttr::constant("class"), SharedString("b"));
    reordered.push(HtmlAttr::constant("id"), SharedString("a"));
    reordered.push(HtmlAttr::constant("id"), SharedString("c"));
    // Equality and hash both depend on the order of pairs, even though these two lists hold the
    // same ones.
    EXPECT_FALSE(html_attrs_equal(attrs, reordered));
    Hasher128 a, b;
    hash_html_attrs(a, attrs);
    hash_html_attrs(b, reordered);
    EXPECT_NE(a.finish128(), b.finish128());

    auto empty = cast_html_attrs(Value(dictionary_new()));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(HtmlNames, ConstantsOutsideTheirCharacterSetAreInternalErrors) {
    // `constant` is stricter than the markup path: it refuses a hyphen in a tag and "é" in an
    // attribute, which `html.elem` lets through. A hyphen in an attribute constant is fine.
    EXPECT_THROW(HtmlTag::constant(""), InternalError);
    EXPECT_THROW(HtmlTag::constant("my-tag"), InternalError);
    EXPECT_THROW(HtmlAttr::constant("a b"), InternalError);
    EXPECT_THROW(HtmlAttr::constant("é"), InternalError);
    EXPECT_EQ(HtmlAttr::constant("data-x").resolve().view(), "data-x");
}

}  // namespace
}  // namespace quorel::html
