/*
 * Checks how font families are named, listed, walked and cast from document values. Small helpers
 * turn C++ data into the `Value`s a document would give, and turn messages and family sequences
 * back into plain strings, so each test compares readable text. The first tests build families and
 * style chains directly. The cast tests go through `cast_font_family`, `cast_font_list` and
 * `cast_coverage_selector`, and pin the exact error wording as well as the result.
 */
#include "quorel/text/font/font_family.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/regex.hpp"
#include "quorel/foundations/symbol.hpp"
#include "quorel/text/font/font_family_casts.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {
namespace {

Value text(std::string_view s) {
    return Value(SharedString(s));
}
// A pattern that does not build throws here, so a rejected pattern in a cast test was turned down
// by the cast and not by the regex builder.
Value regex_value(std::string_view pattern) {
    auto built = build_regex(pattern);
    if (!built) throw InternalError(built.error().str());
    return Value(*built);
}
// Takes the pairs by value, so the loop can move each value out of its own copy. Keys are inserted
// in the order given.
Value dict(std::vector<std::pair<std::string, Value>> pairs) {
    Dictionary out = dictionary_new();
    for (auto& [key, value] : pairs) dictionary_insert(out, SharedString(key), std::move(value));
    return Value(std::move(out));
}
Value array(std::vector<Value> items) {
    SharedVector<Value> out;
    for (Value& item : items) out.push_back(std::move(item));
    return Value(Array::from_items(std::move(out)));
}
std::vector<std::string> strings(const HintedMessage& message) {
    std::vector<std::string> out;
    for (const SharedString& s : message) out.push_back(s.str());
    return out;
}
// The sequence comes by value, so the loop walks the parameter and leaves the caller's object
// where it was.
std::vector<std::string> names(FontFamilySequence sequence) {
    std::vector<std::string> out;
    for (const FontFamily& family : sequence) out.emplace_back(font_family_name(family));
    return out;
}
bool matches(const Regex& regex, std::string_view s) {
    auto m = regex_search(regex, s, 0);
    return m && *m && (*m)->start == 0 && (*m)->end == s.size();
}

TEST(FontFamily, NamesAreLowerCased) {
    EXPECT_EQ(font_family_name(font_family_new("Libertinus Serif")), "libertinus serif");
    // The two capital sigmas differ in the result: the first becomes U+03C3, the last, at the end
    // of the word, U+03C2. Lower-casing one character at a time without context would give U+03C3
    // twice.
    EXPECT_EQ(font_family_name(font_family_new("\u00c9cole \u03a3\u039f\u03a6\u039f\u03a3")),
              "\u00e9cole \u03c3\u03bf\u03c6\u03bf\u03c2");
    EXPECT_EQ(font_family_covers(font_family_new("x")), nullptr);

    const Regex* latin =
        font_family_covers(font_family_with_covers("x", CoverageSelector::latin_in_cjk()));
    ASSERT_NE(latin, nullptr);
    // Compares addresses: the selector hands out the shared regex and does not build one per
    // family.
    EXPECT_EQ(latin, &latin_in_cjk_regex());
    EXPECT_TRUE(matches(*latin, "a"));
    // The coverage is wider than its name suggests. It takes in a Han character as well as "a",
    // and leaves out the em dash and the ellipsis.
    EXPECT_TRUE(matches(*latin, "\u4e2d"));
    EXPECT_FALSE(matches(*latin, "\u2014"));
    EXPECT_FALSE(matches(*latin, "\u2026"));
}

TEST(FontFamily, ListsAndDefaults) {
    // An empty list is refused when it is built, so code that holds a list from here may rely on a
    // first family.
    EXPECT_EQ(font_list_from_families({}).error(), "font fallback list must not be empty");
    auto list = font_list_from_families({font_family_new("A"), font_family_new("B")});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->families.size(), 2u);
    EXPECT_EQ(font_family_name(list->families[1]), "b");

    std::vector<std::string> fallback;
    for (const FontFamily& f : default_font_list()) fallback.emplace_back(font_family_name(f));
    EXPECT_EQ(fallback, (std::vector<std::string>{"libertinus serif", "twitter color emoji",
                                                  "noto color emoji", "apple color emoji",
                                                  "segoe ui emoji"}));
    // The default text font is a list of its own, apart from the fallbacks. Libertinus Serif
    // stands in both, which is why a walk over an empty chain yields it twice.
    ASSERT_EQ(default_text_font().families.size(), 1u);
    EXPECT_EQ(font_family_name(default_text_font().families[0]), "libertinus serif");
}

TEST(FontFamily, StyleSequenceWalksTheListThenTheFallbacks) {
    constexpr FieldId font = text_field::font, fallback = text_field::fallback;
    const ElementRecord& element = TextElem::record();
    StyleChain empty;
    // One family from the default text font, then the five fallbacks. The repeated name is kept,
    // not merged.
    EXPECT_EQ(
        names(style_font_families_of(empty, element, font, fallback)),
        (std::vector<std::string>{"libertinus serif", "libertinus serif", "twitter color emoji",
                                  "noto color emoji", "apple color emoji", "segoe ui emoji"}));
    EXPECT_EQ(names(style_font_families(empty)).size(), 6u);

    Styles outer;
    push_style_text_font(outer,
                         *font_list_from_families({font_family_new("A"), font_family_new("B")}));
    StyleChain chain = empty.chain(outer);
    // A list set in the styles replaces the default text font instead of adding to it: 2 set
    // families + 5 fallbacks = 7.
    EXPECT_EQ(names(style_font_families_of(chain, element, font, fallback)).size(), 7u);

    // The inner level sets only the fallback switch, so the families still come from the outer
    // level. With fallback off, the five defaults drop out and "a", "b" remain.
    Styles inner;
    push_style_text_fallback(inner, false);
    StyleChain both = chain.chain(inner);
    FontFamilySequence sequence = style_font_families_of(both, element, font, fallback);
    EXPECT_EQ(names(sequence), (std::vector<std::string>{"a", "b"}));
    // A copy walks again from the start.
    FontFamilySequence again = sequence;
    EXPECT_EQ(names(again), (std::vector<std::string>{"a", "b"}));
}

TEST(FontFamilyCasts, Names) {
    auto one = cast_font_list(text("Fira SANS"));
    ASSERT_TRUE(one);
    ASSERT_EQ(one->families.size(), 1u);
    EXPECT_EQ(font_family_name(one->families[0]), "fira sans");
    EXPECT_FALSE(one->families[0].covers);

    // A symbol is accepted in place of a string; its text is lower-cased like any other name.
    auto symbol = cast_font_family(Value(Symbol{StaticSymbolText{"Ab", 2}}));
    ASSERT_TRUE(symbol);
    EXPECT_EQ(font_family_name(*symbol), "ab");

    // Plain names and descriptor dictionaries may be mixed in one array.
    auto several = cast_font_list(array({text("A"), dict({{"name", text("B")}})}));
    ASSERT_TRUE(several);
    EXPECT_EQ(several->families.size(), 2u);
}

TEST(FontFamilyCasts, Descriptors) {
    auto latin = cast_font_family(dict({{"name", text("X")}, {"covers", text("latin-in-cjk")}}));
    ASSERT_TRUE(latin);
    EXPECT_EQ(font_family_name(*latin), "x");
    ASSERT_TRUE(latin->covers);
    EXPECT_EQ(latin->covers->kind(), CoverageSelector::Kind::LatinInCjk);

    // Here "covers" comes before "name", so the cast must not depend on the order of the keys. The
    // regex keeps its pattern text unchanged.
    auto digits = cast_font_family(dict({{"covers", regex_value("[0-9]")}, {"name", text("D")}}));
    ASSERT_TRUE(digits);
    ASSERT_NE(font_family_covers(*digits), nullptr);
    EXPECT_EQ(font_family_covers(*digits)->pattern(), "[0-9]");

    // `message` holds the complete error, one string per entry, so a missing or additional hint
    // fails the comparison too.
    struct Bad {
        Value value;
        std::vector<std::string> message;
    };
    // In order: a selector name in the wrong case (unlike family names, it is compared exactly), a
    // missing name, an unknown key, a name of the wrong type, and a regex that spans two letters.
    const Bad cases[] = {
        {dict({{"name", text("X")}, {"covers", text("Latin-In-CJK")}}),
         {"expected \"latin-in-cjk\" or regex"}},
        {dict({{"covers", text("latin-in-cjk")}}), {"dictionary does not contain key \"name\""}},
        {dict({{"name", text("x")}, {"size", Value(int64_t{1})}}),
         {"unexpected key \"size\", valid keys are \"name\" and \"covers\""}},
        {dict({{"name", Value(int64_t{1})}}), {"expected string, found integer"}},
        {dict({{"name", text("x")}, {"covers", regex_value("ab")}}),
         {"coverage regex may only use dot, letters, and character classes",
          "the regex is applied to each letter individually"}},
    };
    for (const Bad& bad : cases) {
        auto result = cast_font_family(bad.value);
        ASSERT_FALSE(result) << bad.message[0];
        EXPECT_EQ(strings(result.error()), bad.message);
    }
}

TEST(FontFamilyCasts, CoverageRegexesApplyToOneCharacter) {
    // Each pattern stands for exactly one character. The odd ones test the scan: "[^\\]a]" has an
    // escaped bracket that must not end the class, "[[:alpha:]x]" has a nested one, and a lone "]"
    // is a literal.
    for (const char* good : {"[0-9]", ".", "a", "\\p{Han}", "\\P{Latin}", "\\pL", "\\d", "\\W",
                             "[^\\]a]", "[[:alpha:]x]", "\\.", "\\x{4E2D}", "\u4e2d", "]"}) {
        auto result = cast_coverage_selector(regex_value(good));
        ASSERT_TRUE(result) << good;
        EXPECT_EQ(result->kind(), CoverageSelector::Kind::Regex);
    }
    // These patterns are valid regexes but repeat, group, branch, anchor, set flags, are empty or
    // go on after the first unit. "[a]b" and "\\p{Han}x" begin with an acceptable class, so the
    // check has to read to the end of the pattern.
    for (const char* bad : {"ab", "a+", "(a)", "a|b", "^", "(?i)a", "", "[a]b", "\\b", "a?",
                            "[ab]*", "\\p{Han}x", "\\Ax", "$"}) {
        auto result = cast_coverage_selector(regex_value(bad));
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(strings(result.error()),
                  (std::vector<std::string>{
                      "coverage regex may only use dot, letters, and character classes",
                      "the regex is applied to each letter individually"}))
            << bad;
    }
}

TEST(FontFamilyCasts, WholeValues) {
    struct Bad {
        Value value;
        std::string message;
    };
    // The wording tells the levels apart. A whole value may be an array, but an entry of the array
    // may not, so lists do not nest. One bad entry fails the whole list, even after a good one.
    const Bad cases[] = {
        {array({}), "font fallback list must not be empty"},
        {Value(int64_t{5}), "expected string, dictionary, or array, found integer"},
        {array({text("a"), Value(int64_t{5})}), "expected string or dictionary, found integer"},
        {array({array({text("a")})}), "expected string or dictionary, found array"},
    };
    for (const Bad& bad : cases) {
        auto result = cast_font_list(bad.value);
        ASSERT_FALSE(result) << bad.message;
        EXPECT_EQ(strings(result.error())[0], bad.message);
    }
    // A single family accepts the same types as an array entry, hence the message without "array".
    EXPECT_EQ(strings(cast_font_family(Value(int64_t{5})).error())[0],
              "expected string or dictionary, found integer");
}

}  // namespace
}  // namespace quorel
