// Smart quotes: the marks by locale, the user's settings and the decision
// of each quote within a paragraph.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/text/smartquote.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {
namespace {

// Runs the library's own cast on the code, as for a value given by a user. The result is unwrapped
// with value(), so pass only codes the cast accepts; two-letter "de" and three-letter "deu" both
// do.
Lang lang_of(std::string_view code) {
    return cast_lang(Value(SharedString(code))).value();
}

// Unwraps the cast in the same way, so it needs a real region code. A row without a region must
// skip this call and keep an empty optional.
Region region_of(std::string_view code) {
    return cast_region(Value(SharedString(code))).value();
}

// The marks for a default-constructed language with no region and automatic settings. Other tests
// here pin them as ‘ ’ for single and “ ” for double quotes.
QuoteMarks english() {
    return smart_quotes_for_locale(SmartQuotes::automatic(), Lang{}, std::nullopt, false);
}

// Collects `markup` as a paragraph does: straight quotes are decided against
// the text collected so far, everything else is copied.
std::string collect(std::string_view markup, const QuoteMarks& marks,
                    QuoteNesting* nesting = nullptr) {
    // Without a nesting from the caller each call starts with no quote open. A caller that passes
    // its own keeps the open quotes from one call to the next, which the depth test relies on.
    QuoteNesting own;
    QuoteNesting& quoter = nesting ? *nesting : own;
    std::string out;
    for (char c : markup) {
        // The character before is read from the output, not the markup, so a quote sees the mark
        // already chosen for the one before it. In ''' the first gives ‘, the second follows that
        // ‘ and closes it with ’, and the third opens again.
        if (c == '"' || c == '\'')
            out += quoter.quote(quote_before(out), marks, c == '"');
        else
            out += c;
    }
    return out;
}

// Joins the opening and closing mark with a bar, so one comparison checks both and also catches
// the two being swapped.
std::string pair(const QuoteMarks& marks, bool double_quote) {
    return double_quote ? marks.double_open.str() + "|" + marks.double_close.str()
                        : marks.single_open.str() + "|" + marks.single_close.str();
}

// In plain text a smart quote is the straight quote of its kind.
TEST(SmartQuoteMarks, PlainText) {
    SmartQuoteElem single;
    single.double_.set(false);
    SmartQuoteElem twice;
    twice.double_.set(true);
    EXPECT_EQ(content_plain_text(make_content(single)), "'");
    EXPECT_EQ(content_plain_text(make_content(twice)), "\"");
    // An element whose double_ was never set counts as a double quote.
    EXPECT_EQ(content_plain_text(make_content(SmartQuoteElem{})), "\"");
}

TEST(QuoteNesting, EnglishParagraphs) {
    struct Row {
        const char* markup;
        const char* result;
    };
    // What is open decides first, then the character before. In 'It's' the first quote opens, the
    // one after t closes it, and the one after s finds nothing open and becomes an apostrophe. A
    // digit gives a prime only when no quote of that kind is open: 5" is 5″, yet "5" is “5”. A
    // double quote after a letter has no apostrophe to become, so x" opens.
    const Row rows[] = {
        {"\"Hello\"", "“Hello”"},
        {"'Hi'", "‘Hi’"},
        {"It's", "It’s"},
        {"'It's'", "‘It’s’"},  // closes the open single quote, then an apostrophe
        {"5\"", "5″"},
        {"5'", "5′"},
        {"\"5\"", "“5”"},  // a digit before closes the open double quote
        {"(\"a\")", "(“a”)"},
        {"x\"", "x“"},
        {"\"a \"b\" c\"", "“a “b” c”"},
        {"'''", "‘’‘"},
        {"\"(\"a\")\"", "“(“a”)”"},          // a bracket opens even inside the same kind
        {"\"It's\"", "“It’s”"},              // an apostrophe inside double quotes
        {"\xEF\xBF\xBC'", "\xEF\xBF\xBC’"},  // after an embedded object
        {"½'", "½′"},
        {"Ⅻ\"", "Ⅻ″"},
        {"é'", "é’"},
        {"中'", "中’"},
        {"a\xE2\x80\x8B'", "a\xE2\x80\x8B’"},  // U+200B is passed over
        {"\xE2\x80\x8B'", "\xE2\x80\x8B‘"},    // nothing but ignorables: the start
        {"the '90s", "the ‘90s"},              // only the character before decides: an opening mark
    };
    // No nesting is passed, so quotes left open by one row, as in x", cannot change the next. The
    // markup is printed on failure to tell the rows apart.
    for (const Row& row : rows) EXPECT_EQ(collect(row.markup, english()), row.result) << row.markup;
}

TEST(QuoteNesting, DeeperThanThirtyTwoClosesAgainstTheThirtySecond) {
    std::string markup;
    // The space after each quote makes the next one open another level; without it the second
    // quote would close the first, as in '''.
    for (int i = 0; i < 33; ++i) markup += "\" ";
    QuoteNesting nesting;
    std::string opened = collect(markup, english(), &nesting);
    // The 33rd quote still yields an opening mark, but the depth stays at 32, so that level is not
    // remembered.
    EXPECT_EQ(nesting.depth(), 32);
    std::string expected_open;
    for (int i = 0; i < 33; ++i) expected_open += "“ ";
    EXPECT_EQ(opened, expected_open);
    std::string closed;
    // Every call starts a new output, so its quote sees just the letter a before it, while the
    // shared nesting carries the depth. Each call closes one level, from 32 down to 0.
    for (int i = 0; i < 32; ++i) closed += collect("a\"", english(), &nesting);
    EXPECT_EQ(nesting.depth(), 0);
    // The 33rd closing quote has nothing left to close.
    EXPECT_EQ(collect("a\"", english(), &nesting), "a“");
    // With nothing open, the extra quote after a letter opens a new level instead of closing one.
    EXPECT_EQ(nesting.depth(), 1);
    std::string expected_closed;
    for (int i = 0; i < 32; ++i) expected_closed += "a”";
    EXPECT_EQ(closed, expected_closed);
}

TEST(SmartQuoteMarks, ByLocale) {
    struct Row {
        const char* lang;
        const char* region;
        bool alternative;
        const char* single_marks;
        const char* double_marks;
    };
    // An empty region string means that no region is given. The region can change the marks or
    // drop them: es has «|» for double quotes, while es-MX falls to the default “|”. The
    // alternative flag can also lead back to another row's marks, as de-CH with it gives the same
    // as plain de.
    const Row rows[] = {
        {"en", "", false, "‘|’", "“|”"},
        {"de", "", false, "‚|‘", "„|“"},
        {"de", "AT", true, "›|‹", "»|«"},
        {"de", "CH", false, "‹|›", "«|»"},
        {"de", "CH", true, "‚|‘", "„|“"},
        {"de", "LI", false, "‹|›", "«|»"},
        {"deu", "", false, "‘|’", "“|”"},  // three letters never match a row
        {"fr", "", false, "“|”", "«\u202F|\u202F»"},
        {"fr", "CH", false, "‹\u202F|\u202F›", "«\u202F|\u202F»"},
        {"fr", "", true, "‘|’", "“|”"},
        {"fi", "", true, "’|’", "»|»"},
        {"la", "", true, "“|”", "«\u202F|\u202F»"},
        {"es", "", false, "“|”", "«|»"},
        {"es", "ES", true, "“|”", "«|»"},
        {"es", "MX", false, "‘|’", "“|”"},
        {"pl", "", false, "’|’", "„|”"},
        {"nb", "", true, "‚|‘", "„|“"},
        {"ru", "", true, "„|“", "«|»"},
        {"ar", "", false, "’|‘", "«|»"},
        {"ar", "", true, "’|‘", "”|“"},
        {"fa", "", false, "’|‘", "”|“"},  // right to left: the mirrored default
        {"he", "", false, "’|’", "”|”"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.lang) + "-" + row.region);
        std::optional<Region> region;
        // The empty string has to become an absent region here, since region_of unwraps its cast.
        if (*row.region) region = region_of(row.region);
        QuoteMarks marks = smart_quotes_for_locale(SmartQuotes::automatic(), lang_of(row.lang),
                                                   region, row.alternative);
        EXPECT_EQ(pair(marks, false), row.single_marks);
        EXPECT_EQ(pair(marks, true), row.double_marks);
    }
}

TEST(SmartQuoteMarks, UserMarksReplaceOnlyTheirKind) {
    auto parens = cast_smart_quote_dict(Value(SharedString("()")));
    ASSERT_TRUE(parens.has_value());
    // The two characters of "()" set the double marks alone. They win although the alternative
    // flag is on, and the single marks still come from the locale.
    QuoteMarks marks = smart_quotes_for_locale(*parens, Lang{}, std::nullopt, true);
    EXPECT_EQ(pair(marks, true), "(|)");
    EXPECT_EQ(pair(marks, false), "‘|’");

    Dictionary dict = dictionary_new();
    // An array may hold marks of more than one character, which the two-character string form
    // cannot express.
    auto brackets = SharedVector<Value>::with_capacity(2);
    brackets.push_back(Value(SharedString("[[")));
    brackets.push_back(Value(SharedString("]]")));
    dictionary_insert(dict, SharedString("single"), Value(Array::from_items(brackets)));
    // An explicit auto leaves the double marks to the locale, so German „|“ is expected below.
    dictionary_insert(dict, SharedString("double"), Value(AutoValue{}));
    auto single = cast_smart_quote_dict(Value(dict));
    ASSERT_TRUE(single.has_value());
    marks = smart_quotes_for_locale(*single, lang_of("de"), std::nullopt, false);
    EXPECT_EQ(pair(marks, false), "[[|]]");
    EXPECT_EQ(pair(marks, true), "„|“");
    // Apostrophes and primes stay as they are.
    EXPECT_EQ(collect("'It's' It's 5'", marks), "[[It]]s’ It’s 5′");

    // The double entry is printed first although single was inserted first: the order comes from
    // the setting, not from the dictionary it was cast from.
    EXPECT_EQ(repr_value(smart_quotes_into_value(*single)).str(),
              "(double: auto, single: (\"[[\", \"]]\"))");
    EXPECT_EQ(repr_value(smart_quotes_into_value(*parens)).str(),
              "(double: (\"(\", \")\"), single: auto)");
    // A fully automatic setting reads back as plain auto, not as a dictionary with two auto
    // entries.
    EXPECT_EQ(repr_value(smart_quotes_into_value(SmartQuotes::automatic())).str(), "auto");
    // A read-back value casts to an equal setting.
    auto again = cast_smart_quote_dict(smart_quotes_into_value(*single));
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(smart_quotes_equal(*again, *single));
    EXPECT_FALSE(smart_quotes_equal(*parens, *single));
    EXPECT_FALSE(smart_quotes_equal(*parens, SmartQuotes::automatic()));
    std::string debug;
    debug_smart_quotes(debug, *parens);
    EXPECT_EQ(debug,
              "Custom(SmartQuoteDict { double: Custom(SmartQuoteSet { open: \"(\", close: \")\" "
              "}), single: Auto })");
}

TEST(SmartQuoteMarks, CastErrors) {
    // Turns success into the text "ok", so a wrongly accepted value fails the comparison with a
    // readable result.
    auto error = [](const Value& v) {
        auto result = cast_smart_quote_dict(v);
        return result ? std::string("ok") : result.error().str();
    };
    auto array_of = [](std::initializer_list<Value> items) {
        auto v = SharedVector<Value>::with_capacity(items.size());
        for (const Value& item : items) v.push_back(item);
        return Value(Array::from_items(std::move(v)));
    };
    EXPECT_EQ(error(Value(SharedString("abc"))), "expected 2 characters, found 3 characters");
    // The noun stays singular for one and for zero; only larger counts take the plural.
    EXPECT_EQ(error(Value(SharedString("a"))), "expected 2 characters, found 1 character");
    EXPECT_EQ(error(Value(SharedString(""))), "expected 2 characters, found 0 character");
    // Clusters, not code points: e + combining acute is one.
    EXPECT_EQ(error(Value(SharedString("e\xCC\x81x"))), "ok");
    EXPECT_EQ(error(array_of({Value(SharedString("a"))})), "expected 2 quotes, found 1 quote");
    EXPECT_EQ(error(array_of({})), "expected 2 quotes, found 0 quote");
    // The count of two is right, so the error is about the type of the second item.
    EXPECT_EQ(error(array_of({Value(SharedString("a")), Value(int64_t(1))})),
              "expected string, found integer");
    EXPECT_EQ(error(Value(int64_t(1))),
              "expected dictionary, array, string, or auto, found integer");
    Dictionary dict = dictionary_new();
    dictionary_insert(dict, SharedString("double"), Value(int64_t(1)));
    // The message leaves out "dictionary", unlike the one for the outer value: inside the
    // dictionary a kind takes an array, a string or auto.
    EXPECT_EQ(error(Value(dict)), "expected array, string, or auto, found integer");
}

TEST(SmartQuoteMarks, FromStyles) {
    Styles styles;
    push_style_text_lang(styles, lang_of("de"));
    push_style_text_region(styles, region_of("CH"));
    StyleChain root;
    // Language and region are both set on this link, and both are needed: German alone would give
    // „|“ here.
    StyleChain swiss = root.chain(styles);
    EXPECT_EQ(pair(smart_quotes_from_styles(swiss), true), "«|»");
    Styles alternative;
    push_style_property(alternative, SmartQuoteElem::record(), SmartQuoteElem::alternative_field,
                        true);
    // This link sets only the alternative flag. Language and region are still found further out in
    // the chain, so the result is the de-CH alternative.
    StyleChain swiss_alternative = swiss.chain(alternative);
    EXPECT_EQ(pair(smart_quotes_from_styles(swiss_alternative), true), "„|“");
    Styles custom;
    push_style_property(custom, SmartQuoteElem::record(), SmartQuoteElem::quotes_field,
                        cast_smart_quote_dict(Value(SharedString("<>"))).value());
    // Custom marks on the innermost link win over the locale and over the alternative flag, which
    // is still set further out.
    EXPECT_EQ(pair(smart_quotes_from_styles(swiss_alternative.chain(custom)), true), "<|>");
    // With no styles at all the fields take their defaults, which give the English marks.
    EXPECT_EQ(pair(smart_quotes_from_styles(root), false), "‘|’");
}

}  // namespace
}  // namespace quorel
