/*
 * Calls the datetime and duration constructors and methods through their native function records,
 * so argument names, casts and error texts are tested along with the results. A Harness performs
 * the call and also plays the host that supplies the current date. Values under test are built by
 * the constructor record first and then passed to a method record as its first argument. Most
 * results go through one helper that turns a value or an error into text, which lets a table state
 * either outcome as a string. The sizes and names of the two scopes are checked as well.
 */
#include "quorel/foundations/datetime_scope.hpp"

#include <gtest/gtest.h>

#include "call_support.hpp"
#include "quorel/foundations/binding.hpp"

namespace quorel {
namespace {

using testing::Arg;
using testing::Harness;

Value I(int64_t v) {
    return Value(v);
}

// Errors are tested first because the value can be read only on success. Strings come back in
// quotes, so the text "none" could not be mistaken for the none value, and a type not listed gives
// "?", which no table expects.
std::string described(const DiagResult<Value>& result) {
    if (!result) return "error: " + testing::error_text(result);
    if (const auto* d = result->get_if<Datetime>()) return datetime_repr(*d);
    if (const auto* d = result->get_if<Duration>()) return duration_repr(*d);
    if (const auto* i = result->get_if<int64_t>()) return std::to_string(*i);
    // std::to_string keeps six decimals, too coarse for fractions such as 36/168, so the duration
    // totals below are compared as doubles instead.
    if (const auto* f = result->get_if<double>()) return std::to_string(*f);
    if (const auto* s = result->get_if<SharedString>()) return "\"" + s->str() + "\"";
    if (result->is<NoneValue>()) return "none";
    return "?";
}

TEST(DatetimeConstructor, AppliesCastsThenTimeThenDateRules) {
    struct Case {
        std::vector<Arg> args;
        std::string expected;
    };
    // Casts to the narrower part types come first: 3000000000 does not fit a 32-bit year, nor 300
    // an 8-bit day, and both report a number error before any calendar rule runs. Then the time is
    // judged before the date, so year 2024 with hour 1 reports the incomplete time although the
    // date is incomplete too. Month 13 passes as a number but has its own message, unlike day 29
    // in February 1900, which is an invalid date.
    const std::vector<Case> cases = {
        {{{"year", I(2024)}, {"month", I(3)}, {"day", I(1)}},
         "datetime(year: 2024, month: 3, day: 1)"},
        {{{"year", I(2000)}, {"month", I(2)}, {"day", I(29)}},
         "datetime(year: 2000, month: 2, day: 29)"},
        {{{"year", I(1900)}, {"month", I(2)}, {"day", I(29)}}, "error: date is invalid"},
        {{{"year", I(10000)}, {"month", I(1)}, {"day", I(1)}}, "error: date is invalid"},
        {{{"year", I(3000000000)}, {"month", I(1)}, {"day", I(1)}}, "error: number too large"},
        {{{"year", I(2024)}, {"month", I(13)}, {"day", I(1)}}, "error: month is invalid"},
        {{{"year", I(2024)}, {"month", I(-1)}, {"day", I(1)}},
         "error: number must be at least zero"},
        {{{"year", I(2024)}, {"month", I(1)}, {"day", I(300)}}, "error: number too large"},
        {{{"year", I(2024)}, {"hour", I(1)}}, "error: time is incomplete"},
        {{{"year", I(2024)}, {"hour", I(1)}, {"minute", I(0)}, {"second", I(0)}},
         "error: date is incomplete"},
        {{{"hour", I(24)}, {"minute", I(0)}, {"second", I(0)}}, "error: time is invalid"},
        {{{"hour", I(18)}, {"minute", I(2)}, {"second", I(0)}},
         "datetime(hour: 18, minute: 2, second: 0)"},
        {{}, "error: at least one of date or time must be fully specified"},
        {{{"year", Value(2024.0)}}, "error: expected integer, found float"},
        {{{"year", I(2024)}, {"month", I(1)}, {"day", I(1)}, {"week", I(1)}},
         "error: unexpected argument: week"},
    };
    for (const auto& c : cases) {
        // A new harness for each row keeps one call's state out of the next.
        Harness h;
        EXPECT_EQ(described(h.call(datetime_constructor_record(), c.args)), c.expected);
    }
}

TEST(DatetimeMethods, AccessorsGiveNoneForTheMissingPart) {
    Harness h;
    // Both results are dereferenced at once, so these arguments have to be valid; the accessors
    // below share the two values.
    Value date = *h.call(datetime_constructor_record(),
                         {{"year", I(2024)}, {"month", I(12)}, {"day", I(31)}});
    Value time = *h.call(datetime_constructor_record(),
                         {{"hour", I(18)}, {"minute", I(2)}, {"second", I(9)}});
    struct Case {
        std::string_view method;
        std::string on_date;
        std::string on_time;
    };
    // 2024-12-31 is a Tuesday, hence weekday 2 with Monday as 1, and day 366 because the year is a
    // leap year. The other part's accessors must give none, not zero or an error.
    const Case cases[] = {
        {"year", "2024", "none"}, {"month", "12", "none"},    {"day", "31", "none"},
        {"weekday", "2", "none"}, {"ordinal", "366", "none"}, {"hour", "none", "18"},
        {"minute", "none", "2"},  {"second", "none", "9"},
    };
    for (const auto& c : cases) {
        // The lookup result is tested before it is dereferenced, so a misspelt or unregistered
        // name ends the test with that name in the message.
        const NativeFuncRecord* record = datetime_method_record(c.method);
        ASSERT_TRUE(record) << c.method;
        EXPECT_EQ(described(h.call(*record, {date})), c.on_date) << c.method;
        EXPECT_EQ(described(h.call(*record, {time})), c.on_time) << c.method;
    }
    const char* order[] = {"today", "display", "year",   "month",  "weekday",
                           "day",   "hour",    "minute", "second", "ordinal"};
    Scope scope = build_datetime_scope();
    // Ten distinct names that are all found, together with a size of ten, mean the scope holds
    // nothing else.
    ASSERT_EQ(scope.size(), 10u);
    for (const char* name : order) EXPECT_TRUE(scope.get(name)) << name;
}

TEST(DatetimeMethods, DisplayParsesThePatternWhenReadingIt) {
    Harness h;
    Value evening = *h.call(datetime_constructor_record(),
                            {{"hour", I(18)}, {"minute", I(2)}, {"second", I(0)}});
    Value date =
        *h.call(datetime_constructor_record(), {{"year", I(2024)}, {"month", I(3)}, {"day", I(1)}});
    const NativeFuncRecord& display = *datetime_method_record("display");
    struct Case {
        Value self;
        // An empty optional leaves the argument out of the call, while an AutoValue passes auto
        // explicitly; both must lead to the default pattern.
        std::optional<Value> pattern;
        std::string expected;
    };
    // Pattern syntax errors and missing parts both surface as call errors with the text of the
    // display code unchanged. An integer is refused earlier, by the argument's type.
    const Case cases[] = {
        {evening, Value(SharedString("[hour repr:12][period]")), "\"06PM\""},
        {date, Value(SharedString("[year sign:mandatory]")), "\"+2024\""},
        {date, std::nullopt, "\"2024-03-01\""},
        {date, Value(AutoValue{}), "\"2024-03-01\""},
        {date, Value(SharedString("[yaer]")), "error: invalid component name 'yaer' at index 1"},
        {date, Value(SharedString("[month repr:tiny]")),
         "error: invalid modifier 'tiny' at index 12"},
        {date, Value(SharedString("a\\b")), "error: expected valid escape sequence at index 2"},
        {date, Value(SharedString("[hour]")),
         "error: failed to format datetime (insufficient information)"},
        {date, I(3), "error: expected string or auto, found integer"},
    };
    for (const auto& c : cases) {
        std::vector<Arg> args = {c.self};
        // The value itself must be the first positional argument and the pattern the second.
        if (c.pattern) args.emplace_back(*c.pattern);
        EXPECT_EQ(described(h.call(display, args)), c.expected);
    }
}

TEST(DatetimeMethods, TodayAsksTheHost) {
    const NativeFuncRecord& today = *datetime_method_record("today");
    Harness h;
    // Must run before the host is given a date, since this expects the failure of a host without
    // one.
    EXPECT_EQ(described(h.call(today, {})), "error: unable to get the current date");
    h.host.date = HostDate{.year = 2026, .month = 12, .day = 15};
    // The offset is handed to the host and not applied to its answer: with -3 the result is still
    // the date stored above.
    EXPECT_EQ(described(h.call(today, {{"offset", I(-3)}})),
              "datetime(year: 2026, month: 12, day: 15)");
    // The outer optional records whether the host was asked at all, the inner one which offset it
    // was given.
    EXPECT_EQ(h.host.asked_offset, std::optional<std::optional<int64_t>>(int64_t{-3}));
    EXPECT_EQ(described(h.call(today, {{"offset", Value(AutoValue{})}})),
              "datetime(year: 2026, month: 12, day: 15)");
    // The in_place form makes an outer optional that holds an empty inner one, meaning asked with
    // auto. Passing nullopt alone would make the outer one empty, meaning never asked.
    EXPECT_EQ(h.host.asked_offset,
              std::optional<std::optional<int64_t>>(std::in_place, std::nullopt));
    EXPECT_EQ(described(h.call(today, {{"offset", Value(2.0)}})),
              "error: expected integer or auto, found float");
}

TEST(DurationConstructor, SumsUnitsAndMethodsGiveTotals) {
    struct Case {
        std::vector<Arg> args;
        std::string expected;
    };
    // Units are summed before being split again, largest first: 8 days become 1 week and 1 day,
    // and 1 hour with -30 minutes leaves 30 minutes. Zero units are left out, so no arguments give
    // an empty duration(). INT64_MAX weeks cannot be expressed in seconds and must be an error,
    // not a wrapped value.
    const std::vector<Case> cases = {
        {{}, "duration()"},
        {{{"minutes", I(90)}}, "duration(hours: 1, minutes: 30)"},
        {{{"hours", I(1)}, {"minutes", I(-30)}}, "duration(minutes: 30)"},
        {{{"days", I(8)}, {"seconds", I(3)}}, "duration(weeks: 1, days: 1, seconds: 3)"},
        {{{"weeks", I(INT64_MAX)}}, "error: value is too large"},
        {{{"hours", Value(1.5)}}, "error: expected integer, found float"},
        {{{"years", I(1)}}, "error: unexpected argument: years"},
    };
    for (const auto& c : cases) {
        Harness h;
        EXPECT_EQ(described(h.call(duration_constructor_record(), c.args)), c.expected);
    }

    Harness h;
    Value d = *h.call(duration_constructor_record(), {{"hours", I(36)}});
    struct Method {
        std::string_view name;
        double expected;
    };
    // Each method converts the whole length, not one component of it: 36 hours are 129600 seconds
    // or 1.5 days, and 36 / 168 of a week.
    const Method methods[] = {{"seconds", 129600.0},
                              {"minutes", 2160.0},
                              {"hours", 36.0},
                              {"days", 1.5},
                              {"weeks", 36.0 / 168.0}};
    for (const auto& m : methods) {
        auto result = h.call(*duration_method_record(m.name), {d});
        // Asserted so that get is not called on an error result.
        ASSERT_TRUE(result) << m.name;
        EXPECT_DOUBLE_EQ(result->get<double>(), m.expected) << m.name;
    }
    EXPECT_EQ(build_duration_scope().size(), 5u);
}

}  // namespace
}  // namespace quorel
