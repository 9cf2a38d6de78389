/*
 * Checks numbering patterns from text to formatted output and back to values. A pattern string is
 * parsed into pieces, each a literal prefix plus a counting symbol, with a closing suffix; numbers
 * are then fed through the pieces, either as a whole list or for one level. Separate tables pin
 * how a single counting symbol writes a number, including zero and the largest 64-bit value. The
 * last tests cast language values to numberings, read them back and compare them. The helpers
 * parse and apply carry the shared steps, and no test depends on another having run.
 */
#include "quorel/model/numbering.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/foundations/text_constructors.hpp"

namespace quorel {
namespace {

using S = CountingSymbol;

// Records a non-fatal failure and returns an empty pattern when the text is rejected, so the
// calling test goes on; use it only for text that should parse.
NumberingPattern parse(std::string_view text) {
    MessageResult<NumberingPattern> pattern = parse_numbering_pattern(text);
    EXPECT_TRUE(pattern.has_value()) << text;
    return pattern ? *pattern : NumberingPattern{};
}

// The flag is set after parsing because the parser leaves it false; pattern text has no way to ask
// for trimming.
std::string apply(std::string_view text, std::vector<uint64_t> numbers, bool trimmed = false) {
    NumberingPattern pattern = parse(text);
    pattern.trimmed = trimmed;
    return apply_numbering_pattern(pattern, numbers);
}

// Takes a view rather than a char because the repeated signs are several bytes long in UTF-8.
std::string repeated(std::string_view text, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += text;
    return out;
}

TEST(NumberingPatternTest, ParsesPiecesAndSuffix) {
    NumberingPattern list = parse("1.a)");
    // Fatal on a wrong count, since the lines below index into the pieces.
    ASSERT_EQ(list.pieces.size(), 2u);
    EXPECT_EQ(list.pieces[0].prefix.view(), "");
    EXPECT_EQ(list.pieces[0].symbol, S::arabic);
    EXPECT_EQ(list.pieces[1].prefix.view(), ".");
    EXPECT_EQ(list.pieces[1].symbol, S::lower_latin);
    EXPECT_EQ(list.suffix.view(), ")");
    EXPECT_FALSE(list.trimmed);

    // The "a" of a word is a counting symbol too.
    NumberingPattern chapter = parse("Chapter 1");
    ASSERT_EQ(chapter.pieces.size(), 2u);
    EXPECT_EQ(chapter.pieces[0].prefix.view(), "Ch");
    EXPECT_EQ(chapter.pieces[1].prefix.view(), "pter ");
    EXPECT_EQ(chapter.suffix.view(), "");

    // Every one of the 24 characters selects its member; nothing else does.
    for (std::size_t i = 0; i < 24; ++i) {
        // Relies on the enumerators being numbered 0 to 23 without gaps.
        auto symbol = static_cast<CountingSymbol>(i);
        NumberingPattern single = parse(counting_symbol_character(symbol));
        ASSERT_EQ(single.pieces.size(), 1u);
        EXPECT_EQ(single.pieces[0].symbol, symbol);
    }
    // Near misses: "零" and "②" can appear in formatted output, yet do not select a system, and
    // neither do Latin letters such as "x" or "b".
    for (std::string_view text : {"", "x", "Bb", "零", "②", "0", "-"}) {
        MessageResult<NumberingPattern> failed = parse_numbering_pattern(text);
        ASSERT_FALSE(failed.has_value()) << text;
        EXPECT_EQ(failed.error().view(), "invalid numbering pattern");
    }
}

TEST(NumberingPatternTest, AppliesToNumbers) {
    struct Row {
        std::string_view pattern;
        std::vector<uint64_t> numbers;
        bool trimmed;
        std::string_view expected;
    };
    // With more numbers than pieces, the last piece repeats with its prefix: "(1)" on 3, 4, 5
    // gives "(3(4(5)". If that prefix is empty, the suffix separates instead, so "1." on 1, 2, 3
    // gives "1.2.3.". With fewer numbers, unused pieces vanish with their prefixes, but the suffix
    // stays. Trimming drops the first prefix and the final suffix while keeping separators, so
    // "(1.a)" on 1 gives "1".
    const Row rows[] = {
        {"1.1)", {1, 2, 3}, false, "1.2.3)"},      {"1.a.i", {1, 2}, false, "1.b"},
        {"I – 1", {12, 2}, false, "XII – 2"},      {"1.", {1, 2, 3}, false, "1.2.3."},
        {"(1)", {3, 4, 5}, false, "(3(4(5)"},      {"1", {5, 6, 7}, false, "567"},
        {"Chapter 1", {2, 3}, false, "Chbpter 3"}, {"1.", {}, false, "."},
        {"1.1)", {1, 2, 3}, true, "1.2.3"},        {"(1.a)", {1}, true, "1"},
        {"1.", {1, 2, 3}, true, "1.2.3"},          {"1.", {}, true, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(apply(row.pattern, row.numbers, row.trimmed), row.expected)
            << row.pattern << (row.trimmed ? " trimmed" : "");
}

// One level is written as the first piece's prefix, the number in that level's symbol, then the
// suffix. The level's own prefix is left out: "(1.a)" at level 1 with 2 gives "(b)", not "(.b)".
// Levels past the end use the last piece.
TEST(NumberingPatternTest, AppliesOneLevel) {
    NumberingPattern levels = parse("1.a.i");
    EXPECT_EQ(apply_numbering_pattern_at_level(levels, 0, 3), "3");
    EXPECT_EQ(apply_numbering_pattern_at_level(levels, 1, 3), "c");
    EXPECT_EQ(apply_numbering_pattern_at_level(levels, 2, 3), "iii");
    EXPECT_EQ(apply_numbering_pattern_at_level(levels, 5, 3), "iii");
    EXPECT_EQ(apply_numbering_pattern_at_level(parse("(1.a)"), 1, 2), "(b)");
    // The trimmed flag is not consulted.
    NumberingPattern trimmed = parse("(1)");
    trimmed.trimmed = true;
    EXPECT_EQ(apply_numbering_pattern_at_level(trimmed, 0, 4), "(4)");
}

TEST(CountingSymbolTest, FormatsEverySystem) {
    struct Row {
        CountingSymbol symbol;
        uint64_t number;
        std::string_view expected;
    };
    // Bijective alphabets have no zero digit: 702 is 26·26 + 26, hence "zz", and 703 starts three
    // letters. Additive systems take the largest sign that fits: Roman 9000 is 5000 + 4000, and
    // Greek 10000 is 9000 + 1000. Hebrew writes 15 and 16 as 9 + 6 and 9 + 7, also inside 115. The
    // six symbols cycle, growing by one copy per round, so 13 is the first sign three times.
    // Circled numbers past their tables become plain digits.
    const Row rows[] = {
        // Zero in every system that names it.
        {S::arabic, 0, "0"},
        {S::lower_latin, 0, "-"},
        {S::upper_latin, 0, "-"},
        {S::lower_roman, 0, "n"},
        {S::upper_roman, 0, "N"},
        {S::lower_greek, 0, "\U0001018A"},
        {S::upper_greek, 0, "\U0001018A"},
        {S::symbol, 0, "-"},
        {S::hebrew, 0, "-"},
        {S::lower_simplified_chinese, 0, "零"},
        {S::upper_simplified_chinese, 0, "零"},
        {S::hiragana_aiueo, 0, "-"},
        {S::korean_syllable, 0, "-"},
        {S::eastern_arabic, 0, "٠"},
        {S::eastern_arabic_persian, 0, "۰"},
        {S::devanagari_number, 0, "०"},
        {S::bengali_number, 0, "০"},
        {S::bengali_letter, 0, "-"},
        {S::circled_number, 0, "⓪"},
        {S::double_circled_number, 0, "0"},
        // Decimal.
        {S::arabic, 18446744073709551615u, "18446744073709551615"},
        {S::eastern_arabic, 1907, "١٩٠٧"},
        {S::devanagari_number, 42, "४२"},
        // Bijective alphabets.
        {S::lower_latin, 1, "a"},
        {S::lower_latin, 26, "z"},
        {S::lower_latin, 27, "aa"},
        {S::lower_latin, 702, "zz"},
        {S::upper_latin, 703, "AAA"},
        {S::hiragana_aiueo, 47, "ああ"},
        {S::hiragana_iroha, 48, "いい"},
        {S::katakana_aiueo, 46, "ン"},
        {S::katakana_iroha, 47, "ス"},
        {S::korean_jamo, 15, "ㄱㄱ"},
        {S::bengali_letter, 33, "কক"},
        // Additive.
        {S::upper_roman, 1994, "MCMXCIV"},
        {S::lower_roman, 3999, "mmmcmxcix"},
        {S::lower_roman, 4000, "i\u0305v\u0305"},
        {S::lower_roman, 9000, "v\u0305i\u0305v\u0305"},
        {S::lower_roman, 10000, "x\u0305"},
        {S::lower_greek, 6, "ϛ"},
        {S::lower_greek, 999, "ϡϟθ"},
        {S::lower_greek, 1000, "\u0375α"},
        {S::lower_greek, 10000, "\u0375θ\u0375α"},
        {S::upper_greek, 42, "ΜΒ"},
        {S::hebrew, 15, "טו"},
        {S::hebrew, 16, "טז"},
        {S::hebrew, 115, "קטו"},
        {S::hebrew, 800, "תת"},
        // Symbol cycle.
        {S::symbol, 1, "*"},
        {S::symbol, 6, "‖"},
        {S::symbol, 7, "**"},
        {S::symbol, 13, "***"},
        // Fixed tables.
        {S::circled_number, 20, "⑳"},
        {S::circled_number, 21, "㉑"},
        {S::circled_number, 35, "㉟"},
        {S::circled_number, 36, "㊱"},
        {S::circled_number, 50, "㊿"},
        {S::circled_number, 51, "51"},
        {S::double_circled_number, 10, "⓾"},
        {S::double_circled_number, 11, "11"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(format_counting_symbol(row.symbol, row.number), row.expected)
            << counting_symbol_debug_name(row.symbol) << " " << row.number;
}

TEST(CountingSymbolTest, ChineseNumerals) {
    struct Row {
        uint64_t number;
        bool upper;
        std::string_view expected;
    };
    // Digits are grouped in fours. A gap of zeros before a later digit is read as one 零, while
    // trailing zeros are silent: 100010000 splits into 1, 0001 and 0000, giving 一亿零一万. The 一
    // before 十 is dropped only at the very start, so 10 is 十 but 110 is 一百一十.
    const Row rows[] = {
        {10, false, "十"},
        {10, true, "拾"},
        {15, false, "十五"},
        {15, true, "拾伍"},
        {20, true, "贰拾"},
        {110, false, "一百一十"},
        {101, false, "一百零一"},
        {123, true, "壹佰贰拾叁"},
        {1001, false, "一千零一"},
        {1010, false, "一千零一十"},
        {1100, false, "一千一百"},
        {10010, false, "一万零一十"},
        {12345, false, "一万二千三百四十五"},
        {100000, false, "十万"},
        {1001000, false, "一百万一千"},
        {100000001, false, "一亿零一"},
        {100010000, false, "一亿零一万"},
        {100100000, false, "一亿零一十万"},
        {10000000000000000u, false, "一京"},
        {18446744073709551615u, false,
         "一千八百四十四京六千七百四十四兆零七百三十七亿零九百五十五万一千六百一十五"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(format_chinese_numeral(row.number, row.upper), row.expected) << row.number;
    // The counting symbol selects the same formal digits as passing true for upper.
    EXPECT_EQ(format_counting_symbol(S::upper_simplified_chinese, 123), "壹佰贰拾叁");
}

TEST(CountingSymbolTest, UnboundedRepeatsFallBackToDigits) {
    // One sign at most a thousand times; beyond that, plain decimal digits.
    EXPECT_EQ(format_counting_symbol(S::symbol, 6000), repeated("‖", 1000));
    // 6000 is the sixth sign 1000 times; 6001 would need the first sign 1001 times.
    EXPECT_EQ(format_counting_symbol(S::symbol, 6001), "6001");
    EXPECT_EQ(format_counting_symbol(S::symbol, 9223372036854775807u), "9223372036854775807");
    // The largest Roman sign stands for 1000000, so this needs exactly 1000 of them and the next
    // row 1001.
    EXPECT_EQ(format_counting_symbol(S::lower_roman, 1000000000), repeated("m\u0305", 1000));
    EXPECT_EQ(format_counting_symbol(S::lower_roman, 1001000000), "1001000000");
    // 400400 is 1001 times 400, the largest Hebrew sign.
    EXPECT_EQ(format_counting_symbol(S::hebrew, 400400), "400400");
    EXPECT_EQ(format_counting_symbol(S::upper_greek, 18446744073709551615u),
              "18446744073709551615");
}

TEST(NumberingCastTest, CastsAndReadsBack) {
    HintedMessageResult<NumberingSpec> pattern = cast_to_numbering(Value(SharedString("1.a)")));
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(numbering_to_value(*pattern).get_if<SharedString>()->view(), "1.a)");

    // The trimmed flag is not represented.
    NumberingPattern trimmed = parse("(1)");
    trimmed.trimmed = true;
    EXPECT_EQ(numbering_pattern_to_value(trimmed).get_if<SharedString>()->view(), "(1)");

    // The parser's own message comes through the cast as the first entry.
    HintedMessageResult<NumberingSpec> invalid = cast_to_numbering(Value(SharedString("x")));
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error()[0].view(), "invalid numbering pattern");

    HintedMessageResult<NumberingSpec> number = cast_to_numbering(Value(int64_t{5}));
    ASSERT_FALSE(number.has_value());
    EXPECT_EQ(number.error()[0].view(), "expected string or function, found integer");

    // Stands in for any function value; the cast only stores it and nothing here calls it.
    Function str_function{FunctionRepr(&str_constructor_record()), NodeSpan::detached()};
    HintedMessageResult<NumberingSpec> function = cast_to_numbering(Value(str_function));
    ASSERT_TRUE(function.has_value());
    // Alternative 1 of the form holds a function, as the read-back below confirms.
    EXPECT_EQ(function->form.index(), 1u);
    EXPECT_TRUE(numbering_to_value(*function).is<Function>());
}

// The patterns in a and b are parsed separately, so equality has to compare content, including the
// letter case of the symbol.
TEST(NumberingCastTest, Equality) {
    NumberingSpec a{parse("1.a")};
    NumberingSpec b{parse("1.a")};
    NumberingSpec c{parse("1.A")};
    NumberingPattern trimmed = parse("1.a");
    trimmed.trimmed = true;
    Function str_function{FunctionRepr(&str_constructor_record()), NodeSpan::detached()};
    EXPECT_TRUE(numberings_equal(a, b));
    EXPECT_FALSE(numberings_equal(a, c));
    // Trimming counts for equality although it is lost when a pattern is turned into a value, so
    // two numberings that read back as the same string can still differ.
    EXPECT_FALSE(numberings_equal(a, NumberingSpec{trimmed}));
    EXPECT_FALSE(numberings_equal(a, NumberingSpec{str_function}));
    EXPECT_TRUE(numberings_equal(NumberingSpec{str_function}, NumberingSpec{str_function}));
}

}  // namespace
}  // namespace quorel
