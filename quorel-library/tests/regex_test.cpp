/*
 * Runs regular expressions both as values and as text patterns: construction, comparison, then
 * split, find, match, replace and trim with regex, literal or absent patterns. Tests reach the
 * code by two routes. Direct calls such as string_split take a StringPattern made by re or lit,
 * while the native functions take a list made by args_of, which brings argument casts and error
 * spans into play. Expected positions are byte offsets into UTF-8 text, so a two-byte letter moves
 * what follows it by two.
 */
#include "quorel/foundations/regex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/str_pattern.hpp"

namespace quorel {
namespace {

// Differs from value_span(k) for every k below 90, so an error reported at the list cannot pass
// for one reported at an argument.
const NodeSpan kListSpan = NodeSpan::from_range(syntax::FileId{1}, 900, 901);
// Gives argument k a range of its own, such as 30 to 31 for k = 3, so a test can tell which
// argument an error points to.
NodeSpan value_span(std::size_t k) {
    return NodeSpan::from_range(syntax::FileId{1}, 10 * k, 10 * k + 1);
}
// Builds a call's arguments from name and value pairs; an empty name makes the argument
// positional. Spans go by place in the list, named arguments included, so a `count` in fourth
// place gets value_span(3).
Arguments args_of(std::vector<std::pair<std::string, Value>> args) {
    SharedVector<ArgumentItem> items;
    for (std::size_t k = 0; k < args.size(); ++k) {
        std::optional<SharedString> name;
        if (!args[k].first.empty()) name = SharedString(args[k].first);
        // Both spans of an item are the same range, so these tests cannot tell which of the two an
        // error used.
        items.push_back({name, args[k].second, value_span(k), value_span(k)});
    }
    return Arguments::from_items(kListSpan, std::move(items));
}
Value text(std::string_view s) {
    return Value(SharedString(s));
}
// Throws on a pattern that does not build, so a mistyped test pattern fails at once. Tests of bad
// patterns have to call build_regex or native_regex_construct instead.
Value regex_value(std::string_view pattern) {
    auto built = build_regex(pattern);
    if (!built) throw InternalError(built.error().str());
    return Value(*built);
}
// Goes through the cast from a value, unlike lit. The unchecked dereference relies on regex_value
// having thrown for a bad pattern.
StringPattern re(std::string_view pattern) {
    return *cast_string_pattern(regex_value(pattern));
}
StringPattern lit(std::string_view literal) {
    return StringPattern(SharedString(literal));
}
// Expects an array of strings only; copying them out lets the result be compared with a plain
// list.
std::vector<std::string> texts(const Array& array) {
    std::vector<std::string> out;
    for (const auto& item : array.items()) out.push_back(item.get<SharedString>().str());
    return out;
}
using Parts = std::vector<std::string>;

TEST(Regex, ConstructionErrorsAtTheArgument) {
    for (const char* bad : {"(", "(a)\\1", "a(?=b)"}) {
        // A valid pattern goes first, to show that the call is well formed and that the failure
        // below comes from the pattern.
        auto result = native_regex_construct(args_of({
            {"", text("x")},
        }));
        ASSERT_TRUE(result);
        result = native_regex_construct(args_of({{"", text(bad)}}));
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(result.error()[0].span, value_span(0));
        EXPECT_FALSE(result.error()[0].message.empty());
    }
    EXPECT_EQ(native_regex_construct(args_of({})).error()[0].message, "missing argument: regex");
    EXPECT_EQ(native_regex_construct(args_of({{"", Value(int64_t{1})}})).error()[0].message,
              "expected string, found integer");
}

TEST(Regex, IdentityEqualityHashAndRepr) {
    // `a` and `b` are built separately from the same text. `c` matches the same strings but is
    // written differently, and must compare unequal: equality goes by the pattern as written.
    Value a = regex_value("a+"), b = regex_value("a+"), c = regex_value("aa*");
    EXPECT_TRUE(dynamic_values_equal(a.get<DynamicValue>(), b.get<DynamicValue>()));
    EXPECT_EQ(hash128_value(a), hash128_value(b));
    EXPECT_FALSE(dynamic_values_equal(a.get<DynamicValue>(), c.get<DynamicValue>()));
    // A string with the same characters must hash differently, so the text alone cannot be what is
    // hashed.
    EXPECT_NE(hash128_value(a), hash128_value(text("a+")));
    // The pattern is two characters, a backslash and d. The repr quotes it as a string literal,
    // which doubles the backslash.
    EXPECT_EQ(regex_value("\\d").get<DynamicValue>()->repr(), "regex(\"\\\\d\")");
    EXPECT_EQ(a.get<DynamicValue>().type().long_name, "regex");
    EXPECT_TRUE(value_is_regex(a));
    EXPECT_FALSE(value_is_regex(text("a")));
    EXPECT_EQ(cast_regex(text("a")).error()[0], "expected regex, found string");
}

TEST(Regex, ClassesHaveTheirUnicodeMeaning) {
    // The no-break space U+00A0 is whitespace here, so it separates pieces just as the ASCII space
    // does.
    EXPECT_EQ(texts(string_split("héllo wörld\u00a0x", re("\\s")).value()),
              (Parts{"héllo", "wörld", "x"}));
    EXPECT_EQ(*string_find("-- żółw!", re("\\w+")).value(), "żółw");
    EXPECT_EQ(*string_find("x٣٤", re("[\\d]+")).value(), "٣٤");
    // ż is a word character, so `\W` passes over it and the search goes on to x. An ASCII-only
    // class would have stopped at ż.
    EXPECT_EQ(*string_find("żx", re("\\W|x")).value(), "x");
    // Escaped and quoted text is left alone.
    EXPECT_EQ(*string_find("a\\wb", re("\\\\w")).value(), "\\w");
    EXPECT_EQ(*string_find("a\\db", re("\\Q\\d\\E")).value(), "\\d");
}

TEST(Regex, WordBoundariesFollowTheUnicodeWordClass) {
    // Where the first match starts, if anywhere.
    struct Case {
        const char* pattern;
        const char* text;
        // A byte offset; nullopt means that the search succeeds and finds nothing, which is not an
        // error.
        std::optional<int64_t> at;
    } cases[] = {
        {"\\bwörld\\b", "hello wörld!", 6},
        {"\\b\\w+\\b", "--żółw--", 2},
        {"\\ba", "éa a", 4},  // no boundary between é and a
        {"\\Ba", "a éa", 4},
        {"\\bé", "xé é", 4},
        {"\\bx\\b", "ẋx", std::nullopt},
        {"\\b٣", "x٣", std::nullopt},
        // The rest of the pattern keeps its meaning: `$` is the end of the text
        // unless multi-line mode is on, groups may be named, and `.` stops at
        // a line feed only.
        {"\\b\\w+$", "ab\n", std::nullopt},
        {"(?m)\\b\\w+$", "ab\ncd", 0},
        {"(?m:x$)|\\bq$", "q\n", std::nullopt},
        {"(?P<w>\\w)\\b", "éé", 2},
    };
    // In "éa a" the letters sit at bytes 0 (é, two bytes), 2 and 4. With é as a word character,
    // the first boundary before an a is at 4; an ASCII word class would answer 2.
    for (const Case& c : cases)
        EXPECT_EQ(string_position(c.text, re(c.pattern)).value(), c.at)
            << c.pattern << " in " << c.text;
    EXPECT_EQ(*string_find("a\u2028b\nc", re("\\b.+")).value(), "a\u2028b");
    // Offsets and groups stay byte offsets of the UTF-8 text.
    auto match = string_match("żx ab", re("\\b(a)(q)?b")).value();
    ASSERT_TRUE(match);
    // ż fills bytes 0 and 1, x is at 2 and the space at 3, so "ab" runs from 4 to 6.
    EXPECT_EQ(match->start, 4);
    EXPECT_EQ(match->end, 6);
    // A group that took no part in the match keeps an empty slot, so slot numbers still follow the
    // groups of the pattern. The whole match is not among the captures.
    ASSERT_EQ(match->captures.size(), 2u);
    EXPECT_EQ(*match->captures[0], "a");
    EXPECT_FALSE(match->captures[1]);
    // The boundaries are at bytes 0, 2, 3 and 4. Four empty matches cut the text into five pieces,
    // the first and last of them empty.
    EXPECT_EQ(texts(string_split("ä b", re("\\b")).value()), (Parts{"", "ä", " ", "b", ""}));
    // A pattern that only the default engine reads is refused, not misread.
    auto ungreedy = build_regex("(?U)a+\\b");
    ASSERT_FALSE(ungreedy);
    EXPECT_NE(ungreedy.error().str().find("word boundaries"), std::string::npos);
}

TEST(Regex, WordBoundarySearchesAreBoundedInSteps) {
    // That engine backtracks; a runaway search stops with a language error of
    // its own instead of hanging the compilation or faulting.
    std::string many(40, 'a');
    const std::string too_long = "regex matching took too long";
    // Forty letters can be divided into ones and twos in 165,580,141 ways, and with no c in the
    // text all of them fail. A plain backtracking search would try them one after another.
    EXPECT_EQ(string_find(many, re("\\b(a|aa)*c")).error().view(), too_long);
    EXPECT_EQ(string_matches(many, re("\\b(a|aa)*c")).error().view(), too_long);
    EXPECT_EQ(string_split(many, re("\\b(a|aa)*c")).error().view(), too_long);
    // Asks the regex itself, without a StringPattern, so the limit is shown to hold below the
    // string functions too.
    EXPECT_EQ(
        regex_matches(*value_regex(Value(build_regex("\\b(a|aa)*c").value())), many).error().view(),
        too_long);
}

TEST(Regex, IterationSkipsAnEmptyMatchAtThePreviousEnd) {
    // The empty pattern matches at 0, 1, 2 and 3, before each letter and at the end, hence the
    // empty first and last pieces.
    EXPECT_EQ(texts(string_split("abc", re("")).value()), (Parts{"", "a", "b", "c", ""}));
    auto matches = string_matches("aab", re("a*")).value();
    ASSERT_EQ(matches.size(), 2u);  // "aa" at 0, then "" at 3 (the one at 2 is skipped)
    EXPECT_EQ(matches[0].text, "aa");
    EXPECT_EQ(matches[1].start, 3);
    // Empty matches fall at bytes 0, 2 and 4. Stepping by one byte would cut é in half.
    EXPECT_EQ(texts(string_split("éé", re("")).value()), (Parts{"", "é", "é", ""}));
    // Later searches keep the whole text as context: `^` and `\b` do not move.
    EXPECT_EQ(texts(string_split("aaXa", re("^a")).value()), (Parts{"", "aXa"}));
    EXPECT_EQ(texts(string_split("ab ab", re("\\bab")).value()), (Parts{"", " ", ""}));
}

TEST(Patterns, Split) {
    EXPECT_EQ(texts(string_split("a,b,", lit(",")).value()), (Parts{"a", "b", ""}));
    EXPECT_EQ(texts(string_split("abc", lit("")).value()), (Parts{"", "a", "b", "c", ""}));
    // The empty literal matches once in empty text and leaves an empty piece on either side,
    // whereas the comma below finds nothing and leaves the whole text as one piece.
    EXPECT_EQ(texts(string_split("", lit("")).value()), (Parts{"", ""}));
    EXPECT_EQ(texts(string_split("", lit(",")).value()), (Parts{""}));
    // Without a pattern, runs of whitespace separate the pieces and none is left at the edges, so
    // blank text gives an empty array. U+3000 counts as whitespace.
    EXPECT_EQ(texts(string_split("  a \u3000 b\n", std::nullopt).value()), (Parts{"a", "b"}));
    EXPECT_TRUE(string_split("   ", std::nullopt).value().items().empty());
    EXPECT_EQ(texts(string_split("abc", re("x")).value()), (Parts{"abc"}));
    auto native = native_str_split(args_of({{"", text("a b")}}));
    EXPECT_EQ(texts(native->get<Array>()), (Parts{"a", "b"}));
    EXPECT_EQ(
        native_str_split(args_of({{"", text("a")}, {"", Value(int64_t{1})}})).error()[0].message,
        "expected string, regex, or none, found integer");
}

TEST(Patterns, MatchRecords) {
    auto literal = string_match("xab", lit("ab")).value();
    ASSERT_TRUE(literal);
    EXPECT_EQ(literal->start, 1);
    EXPECT_EQ(literal->end, 3);
    EXPECT_EQ(literal->text, "ab");
    EXPECT_TRUE(literal->captures.empty());
    auto groups = string_match("xb", re("(a)?(b)")).value();
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->captures.size(), 2u);
    EXPECT_FALSE(groups->captures[0]);
    EXPECT_EQ(*groups->captures[1], "b");
    // No match is a successful result that holds nothing; the error side is kept for real
    // failures.
    EXPECT_FALSE(string_match("xyz", re("a")).value());
    // Matches do not overlap: after 0 to 2 the search goes on at 2, where a single a is left.
    EXPECT_EQ(string_matches("aaa", lit("aa")).value().size(), 1u);
    EXPECT_TRUE(string_matches("b", lit("a")).value().empty());
}

TEST(Patterns, Replace) {
    // Dereferences the result unchecked, so it suits only calls that must succeed. Leaving out the
    // count replaces every match, while a count of 0 replaces none.
    auto replace = [](std::string_view text, StringPattern pattern, std::string_view with,
                      std::optional<uint64_t> count = {}) {
        return string_replace(text, pattern, StringReplacement(SharedString(with)), count)->str();
    };
    EXPECT_EQ(replace("aaa", lit("a"), "b", 2), "bba");
    EXPECT_EQ(replace("aaa", lit("a"), "b", 0), "aaa");
    EXPECT_EQ(replace("ab", lit(""), "-"), "-a-b-");
    // Replacement text goes in literally; `$1` does not stand for the group.
    EXPECT_EQ(replace("abc", re("(b)"), "$1"), "a$1c");
    EXPECT_EQ(replace("a1b22", re("\\d+"), "#"), "a#b#");
    // string_replace takes an unsigned count, so a negative number has to be refused at the
    // argument level, with the error at the number.
    auto negative = native_str_replace(args_of(
        {{"", text("aaa")}, {"", text("a")}, {"", text("b")}, {"count", Value(int64_t{-1})}}));
    EXPECT_EQ(negative.error()[0].message, "number must be at least zero");
    EXPECT_EQ(negative.error()[0].span, value_span(3));
    EXPECT_EQ(native_str_replace(args_of({{"", text("aaa")}, {"", text("a")}})).error()[0].message,
              "missing argument: replacement");

    // A function replacement goes through the caller seam with each match.
    static const NativeFuncRecord record{"upper", "Upper", "", {}};
    Function function{&record, value_span(7)};
    std::vector<int64_t> starts;
    // Ignores the function and builds the text itself. The recorded starts are offsets in the
    // original text: the second is 3, not 5, its place in the growing output.
    ReplacementCall call = [&](const Function&,
                               const MatchRecord& match) -> DiagResult<SharedString> {
        starts.push_back(match.start);
        return SharedString("<" + match.text.str() + ">");
    };
    auto called = string_replace("xaxa", lit("a"), StringReplacement(function), {}, call);
    EXPECT_EQ(*called, "x<a>x<a>");
    EXPECT_EQ(starts, (std::vector<int64_t>{1, 3}));
    // Reports at the function's own span; the error must come out of string_replace instead of a
    // partly replaced text.
    ReplacementCall failing = [](const Function& f,
                                 const MatchRecord&) -> DiagResult<SharedString> {
        return error_at_span(f.span, SharedString("inner failure"));
    };
    auto failed = string_replace("xa", lit("a"), StringReplacement(function), {}, failing);
    EXPECT_EQ(failed.error()[0].message, "inner failure");
}

TEST(Patterns, PredicatesFindAndPosition) {
    EXPECT_TRUE(string_contains("abc", lit("")).value());
    EXPECT_TRUE(string_starts_with("abc", lit("")).value());
    EXPECT_TRUE(string_ends_with("abc", lit("")).value());
    EXPECT_EQ(*string_position("abc", lit("")).value(), 0);
    // Going from match to match finds "aa" at 0 and resumes at 2, which misses the "ab" from 1 to
    // 3 that does reach the end. The check has to consider overlapping candidates.
    EXPECT_TRUE(string_ends_with("aab", re("ab|aa")).value());
    EXPECT_FALSE(string_ends_with("aabx", re("ab|aa")).value());
    EXPECT_TRUE(string_starts_with("abc", re("a|b")).value());
    EXPECT_FALSE(string_starts_with("xabc", re("a")).value());
    EXPECT_EQ(*string_find("abc", lit("bc")).value(), "bc");
    EXPECT_FALSE(string_find("abc", lit("x")).value());
    EXPECT_EQ(*string_position("héllo", re("l+")).value(), 3);
    auto ends = native_str_ends_with(args_of({{"", text("aab")}, {"", regex_value("ab|aa")}}));
    EXPECT_TRUE(ends->get<bool>());
    EXPECT_EQ(native_str_contains(args_of({{"", text("a")}})).error()[0].message,
              "missing argument: pattern");
    EXPECT_EQ(
        native_str_find(args_of({{"", text("a")}, {"", Value(int64_t{1})}})).error()[0].message,
        "expected string or regex, found integer");
    // A search without a match yields the none value to the caller, not an error.
    EXPECT_TRUE(native_str_position(args_of({{"", text("a")}, {"", text("b")}}))->is<NoneValue>());
}

TEST(Patterns, Trim) {
    struct Case {
        std::string text;
        // Without a pattern, whitespace is trimmed, the no-break space included.
        std::optional<StringPattern> pattern;
        // Without a side, both ends are trimmed.
        std::optional<TrimSide> side;
        // When false, at most one match is taken from each end, so "aaXaa" becomes "aXa".
        bool repeat;
        std::string expected;
    } cases[] = {
        {"aaXaa", re("a"), {}, true, "X"},
        {"aaXaa", re("a"), {}, false, "aXa"},
        {"aXa", lit("a"), TrimSide::start, true, "Xa"},
        {"aaa", lit("aa"), {}, true, "a"},
        {"xa1", re("a"), {}, true, "xa1"},
        {"aaXaa", lit("a"), {}, false, "aXa"},
        {"aaXaa", re("a"), TrimSide::end, true, "aaX"},
        {"abc", lit(""), {}, true, "abc"},
        {" \u00a0 a b \t", std::nullopt, {}, true, "a b"},
        {"  a  ", std::nullopt, TrimSide::end, true, "  a"},
    };
    // Trimming "aaa" by "aa" takes the first two letters and leaves one, too short for another
    // match. An empty pattern with repeat must still come to an end, though it removes nothing.
    for (const auto& c : cases)
        EXPECT_EQ(string_trim(c.text, c.pattern, c.side, c.repeat).value(), c.expected) << c.text;
    // Only the horizontal start and end name a side of the text; center, left and vertical
    // alignments are refused.
    EXPECT_EQ(*trim_side_from_alignment(Alignment::h(HAlignment::End)), TrimSide::end);
    for (Alignment other : {Alignment::h(HAlignment::Center), Alignment::h(HAlignment::Left),
                            Alignment::v(VAlignment::Top)})
        EXPECT_EQ(trim_side_from_alignment(other).error(), "expected either `start` or `end`");
}

TEST(Patterns, SymbolsAndReplacementsCast) {
    EXPECT_EQ(cast_string_replacement(Value(int64_t{1})).error()[0],
              "expected string or function, found integer");
    // The outer result holds a value, since none is accepted, and the optional inside is empty.
    EXPECT_TRUE(cast_optional_string_pattern(Value(NoneValue{}))->has_value() == false);
}

}  // namespace
}  // namespace quorel
