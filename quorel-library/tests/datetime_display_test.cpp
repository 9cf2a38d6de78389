/*
 * Renders dates, times and combined values through textual patterns and checks the exact output or
 * the exact error. A pattern goes through two stages: parse_display_pattern turns the text into a
 * parsed form or a syntax error, then display_datetime fills it from a value and can fail again
 * when the value lacks a needed part. The show helper runs both stages and folds either failure
 * into one string, so tables can hold outputs and errors alike. Tests of pure syntax errors call
 * the parser directly, since no value is needed there.
 */
#include <gtest/gtest.h>

#include "quorel/foundations/display_pattern.hpp"

namespace quorel {
namespace {

// Dereferences the result without looking at it, so the parts must form a real date; an impossible
// one such as 30 February would be undefined behaviour here, not a test failure.
Datetime date(std::int32_t y, std::uint8_t m, std::uint8_t d) {
    return *Datetime::make_date(y, m, d);
}
Datetime time(std::uint8_t h, std::uint8_t mi, std::uint8_t s, std::uint32_t ns = 0) {
    return *Datetime::make_time(h, mi, s, ns);
}

// The output, or "error: " and the message of parsing or formatting.
std::string show(const Datetime& value, std::string_view pattern) {
    // Parsing must succeed before formatting starts, so a pattern with a syntax error reports that
    // error whatever the value is.
    auto parsed = parse_display_pattern(pattern);
    if (!parsed) return "error: " + parsed.error();
    auto out = display_datetime(value, *parsed);
    return out ? *out : "error: " + out.error();
}

TEST(DatetimeDisplay, DefaultsByKind) {
    // With no pattern given, the value's kind selects the layout. The result is compared directly
    // with plain text, so an error result counts as unequal instead of being dereferenced.
    EXPECT_EQ(display_datetime(date(2024, 3, 1)), "2024-03-01");
    EXPECT_EQ(display_datetime(time(18, 2, 23)), "18:02:23");
    EXPECT_EQ(display_datetime(*Datetime::make_datetime(2024, 3, 1, 18, 2, 23)),
              "2024-03-01 18:02:23");
    EXPECT_EQ(default_display_pattern(DatetimeKind::time).text, "[hour]:[minute]:[second]");
}

TEST(DatetimeDisplay, Components) {
    const Datetime march = date(2024, 3, 1);  // a Friday
    const Datetime evening = time(18, 2, 23);
    struct Case {
        Datetime value;
        const char* pattern;
        const char* expected;
    };
    // Several rows turn on edge values. Midnight and noon both print 12 on the 12-hour clock, told
    // apart by AM and PM. Year -44 splits into last two digits 44 and century -00, where the sign
    // stays with the century. A Sunday is 1 when counting from Sunday but 6 when counting from
    // Monday at zero. 2024-02-01 is day 31 + 1 = 32, padded to 032. A subsecond without a digit
    // count drops trailing zeros but keeps one digit, so 120000000 ns gives 12 and 0 ns gives 0.
    const Case cases[] = {
        {evening, "[hour repr:12][period]", "06PM"},
        {evening, "[hour repr:12][period case:lower]", "06pm"},
        {time(0, 5, 0), "[hour repr:12] [period]", "12 AM"},
        {time(12, 5, 0), "[hour repr:12] [period case_sensitive:false]", "12 PM"},
        {time(7, 5, 9), "[hour padding:space]|[minute padding:none]|[second]", " 7|5|09"},
        {date(2020, 6, 1), "[year repr:last_two]", "20"},
        {march, "[year sign:mandatory]", "+2024"},
        {date(5, 1, 1), "[year]", "0005"},
        {date(5, 1, 1), "[year padding:none]", "5"},
        {date(5, 1, 1), "[year padding:space]", "   5"},
        {date(-44, 3, 15), "[year]", "-0044"},
        {date(-44, 3, 15), "[year repr:last_two] [year repr:century]", "44 -00"},
        {march, "[year repr:century range:standard]", "20"},
        {march, "[month repr:long]", "March"},
        {march, "[month repr:short case_sensitive:false]", "Mar"},
        {date(2024, 9, 5), "[month]/[day padding:space]", "09/ 5"},
        {march, "[weekday]", "Friday"},
        {march, "[weekday repr:short]", "Fri"},
        {march, "[weekday repr:monday]", "5"},
        {march, "[weekday repr:sunday one_indexed:false]", "5"},
        {date(2024, 3, 3), "[weekday repr:sunday] [weekday repr:monday one_indexed:false]", "1 6"},
        {date(2024, 2, 1), "[ordinal]", "032"},
        {date(2021, 1, 1), "[year base:iso_week]-W[week_number]", "2020-W53"},
        {date(2021, 1, 1), "[week_number repr:sunday]|[week_number repr:monday padding:none]",
         "00|0"},
        {time(1, 2, 3, 120'000'000), "[subsecond]|[subsecond digits:3]|[subsecond digits:9]",
         "12|120|120000000"},
        {time(1, 2, 3, 987'654'321), "[subsecond digits:1]", "9"},
        {time(1, 2, 3), "[subsecond]", "0"},
        {march, "[YEAR]-[Month] [day PADDING:None]", "2024-03 1"},
        {march, "[ignore count:3][end trailing_input:discard][end]", ""},
        // Escapes and brackets standing alone.
        {march, "\\[literal\\] \\\\", "[literal] \\"},
        {march, "50%]", "50%]"},
        // Nested descriptions hold patterns: "[day]" inside one is the text "day".
        {march, "[first [[day]][[month]]]", "01"},
        {march, "[first [day][month]]", "day"},
        {march, "[first]", ""},
        {march, "[optional [[day]]]", "01"},
        {march, "[optional format:true [on [weekday]]]", "on Friday"},
        {march, "[first\t[[year]]  [[month]]]", "2024"},
        {march, "[ day ]", "01"},
    };
    // The pattern is streamed into the failure message because the rows have no other label.
    for (const Case& c : cases) EXPECT_EQ(show(c.value, c.pattern), c.expected) << c.pattern;
}

// These patterns are well formed, so the failure comes from formatting and carries no index into
// the pattern.
TEST(DatetimeDisplay, MissingPartsCannotBeFormatted) {
    const std::string insufficient = "error: failed to format datetime (insufficient information)";
    const auto full = *Datetime::make_datetime(2024, 3, 1, 18, 2, 23);
    EXPECT_EQ(show(date(2024, 3, 1), "[hour]"), insufficient);
    // Literal text ahead of the failing component is not returned as partial output; the whole
    // call is an error.
    EXPECT_EQ(show(date(2024, 3, 1), "x [period]"), insufficient);
    EXPECT_EQ(show(time(1, 0, 0), "[week_number]"), insufficient);
    EXPECT_EQ(show(time(1, 0, 0), "[year]"), insufficient);
    // A date with a time still has no UTC offset, so offsets and the Unix timestamp fail even for
    // a full value.
    EXPECT_EQ(show(full, "[offset_hour sign:mandatory]"), insufficient);
    EXPECT_EQ(show(full, "[offset_second]"), insufficient);
    EXPECT_EQ(show(full, "[unix_timestamp precision:nanosecond]"), insufficient);
    // Only the first item of `first` is written, so a failing second one is never reached.
    EXPECT_EQ(show(date(2024, 3, 1), "[first [[day]][[hour]]]"), "01");
}

TEST(DatetimeDisplay, PatternErrors) {
    struct Case {
        const char* pattern;
        const char* message;
    };
    // Indexes count from zero in the pattern as the parser sees it, after C++ escapes are
    // resolved. In "[month repr:tiny]" the modifier name starts at 7 and its value at 12, and the
    // error points at whichever is wrong. A missing bracket is reported where the unclosed one
    // opened, so "[optional [[day]" names 10, not 0. In "x [day\\]" the backslash takes the
    // bracket with it, which leaves the component open.
    const Case cases[] = {
        {"[yaer]", "invalid component name 'yaer' at index 1"},
        {"[month repr:tiny]", "invalid modifier 'tiny' at index 12"},
        {"[month size:2]", "invalid modifier 'size' at index 7"},
        {"[month repr]", "invalid modifier 'repr' at index 7"},
        {"[month :long]", "invalid modifier '' at index 7"},
        {"[month repr:]", "invalid modifier '' at index 12"},
        {"[day repr:long]", "invalid modifier 'repr' at index 5"},
        {"[]", "expected component name at index 0"},
        {"[ ]", "expected component name at index 1"},
        {"[ignore]", "missing required modifier count for component at index 1"},
        {"[ignore count:0]", "missing required modifier count for component at index 1"},
        {"[ignore count:x]", "invalid modifier 'x' at index 14"},
        {"[ignore count:65536]", "invalid modifier '65536' at index 14"},
        {"a\\b", "expected valid escape sequence at index 2"},
        {"a\\", "expected valid escape sequence at index 1"},
        {"[hour", "missing closing bracket for bracket at index 0"},
        {"x [day\\]", "missing closing bracket for bracket at index 2"},
        {"[optional [day]", "missing closing bracket for bracket at index 0"},
        {"[optional [[day]", "missing closing bracket for bracket at index 10"},
        {"[optional]", "expected nested format description at index 9"},
        {"[optional [a][b]]",
         "more than one nested format description is not supported in `optional` components at "
         "index 13"},
        {"[optional format:false [a]]",
         "optional item with `format:false` is not supported in v1 and v2 format descriptions at "
         "index 10"},
        {"[optional format:maybe [a]]", "invalid modifier 'maybe' at index 17"},
        {"[optional padding:zero [a]]", "invalid modifier 'padding' at index 10"},
        {"[day [month]]",
         "nested format descriptions is not supported in on this component at index 0"},
        {"[first[day]]", "expected whitespace before nested format description at index 6"},
        {"[first foo:bar [a]]", "invalid modifier 'foo' at index 7"},
        {"[first [a] x:y]", "missing closing bracket for bracket at index 0"},
        {"[first [[yaer]]]", "invalid component name 'yaer' at index 9"},
    };
    for (const Case& c : cases) {
        auto parsed = parse_display_pattern(c.pattern);
        // Stops the test if parsing succeeded, because error() may be read only when there is no
        // value.
        ASSERT_FALSE(parsed.has_value()) << c.pattern;
        EXPECT_EQ(parsed.error(), c.message) << c.pattern;
    }
}

// At most 255 brackets may be open at once; each level of "[first [" opens two.
TEST(DatetimeDisplay, NestingDepthIsBounded) {
    // Builds the given number of wrappers around the inner text. The opening part is 8 characters
    // long with brackets at offsets 0 and 7, which the index expected below relies on.
    auto nest = [](int levels, std::string_view inner) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += "[first [";
        s += inner;
        for (int i = 0; i < levels; ++i) s += "]]";
        return s;
    };
    EXPECT_EQ(show(date(2024, 3, 1), nest(127, "[day]")), "01");  // 255 open at the innermost
    // 128 levels open 256 brackets, one over the limit. The last of them sits at 128 * 8 - 1 =
    // 1023, the index in the message. The two spaces after "in" belong to the expected text.
    EXPECT_EQ(parse_display_pattern(nest(128, "")).error(),
              "highly-nested format description is not supported in  at index 1023");
    // With 200000 opening brackets, the input must come back as an ordinary parse error instead of
    // exhausting the stack through recursion.
    EXPECT_FALSE(parse_display_pattern(nest(100000, "")));
}

}  // namespace
}  // namespace quorel
