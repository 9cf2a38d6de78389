/*
 * Exposes datetime and duration values as native functions: the constructors, their methods, and
 * the records that describe both. A call arrives through a record's function pointer with an
 * Arguments object; the entry reads what it needs through casts, passes the arguments on to
 * finish_arguments, and only then computes its Value or an error message. Since finish_arguments
 * takes the arguments by move, reads come before it, as does the copy of the span where one is
 * needed for errors. Records store function addresses, so parameter lists and scopes are built on
 * first use and shared afterwards. The method tables serve both lookup by name and the building of
 * scopes.
 */
#include "quorel/foundations/datetime_scope.hpp"

#include <limits>
#include <string>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/scope_define.hpp"

namespace quorel {

namespace {

HintedMessage text_message(std::string_view text) {
    return hinted_message_from_text(SharedString(text));
}

// Shared first step of the integer casts. It accepts only a value that already holds an int64_t
// and converts nothing, so any other kind ends in a cast error naming the int type. Range checks
// are left to the callers.
HintedMessageResult<int64_t> integer_of(const Value& value) {
    if (const auto* i = value.get_if<int64_t>()) return *i;
    return std::unexpected(describe_cast_error(AcceptedInput::of_type(NativeTypeId::int_), value));
}

// Readers for `take_named` and `expect_positional`.
template <class T, HintedMessageResult<T> (*F)(Value)>
struct FnCast {
    using Output = T;
    // Accepts every value, which leaves the decision to F: its type and range errors come out of
    // cast_from_value with their own wording.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<T> cast_from_value(Value value) { return F(std::move(value)); }
};
using I32Cast = FnCast<int32_t, &cast_i32>;
using U8Cast = FnCast<uint8_t, &cast_u8>;
using MonthCast = FnCast<uint8_t, &cast_month>;
using SmartIntCast = FnCast<Smart<int64_t>, &cast_smart_int>;
using PatternCast = FnCast<Smart<DisplayPattern>, &cast_smart_display_pattern>;

// Turns the plain string errors of the datetime and duration functions into a diagnostic. Those
// functions know nothing of source positions, so the entry supplies the span of the call.
DiagResult<Value> message_at(std::string message, NodeSpan span) {
    return error_at_span(span, SharedString(message));
}

// --- Parameter lists -------------------------------------------------------

AcceptedInput int_input() {
    return AcceptedInput::of_type(NativeTypeId::int_);
}

// Leaves default_value untouched. datetime_params depends on that to keep its components optional
// without a default, while duration_params fills the field in afterwards.
ParameterInfo named_int(std::string_view name, std::string_view docs) {
    return ParameterInfo{.name = name, .docs = docs, .input = int_input(), .named = true};
}

// No component has a default, because leaving one out carries meaning: giving only the hour,
// minute and second makes a time, which a default year would turn into something else.
const std::vector<ParameterInfo>& datetime_params() {
    static const std::vector<ParameterInfo> params = {
        named_int("year", "The year of the datetime."),
        named_int("month", "The month of the datetime."),
        named_int("day", "The day of the datetime."),
        named_int("hour", "The hour of the datetime."),
        named_int("minute", "The minute of the datetime."),
        named_int("second", "The second of the datetime."),
    };
    return params;
}

// The auto default describes what today_entry does anyway: it treats a missing offset and an
// explicit auto alike.
const std::vector<ParameterInfo>& today_params() {
    static const std::vector<ParameterInfo> params = {
        ParameterInfo{.name = "offset",
                      .docs = "An offset to apply to the current UTC date. If set to `{auto}`, "
                              "the offset will be the local offset.",
                      .input = accepted_types({NativeTypeId::int_, NativeTypeId::auto_}),
                      .default_value = [] { return Value(AutoValue{}); },
                      .named = true},
    };
    return params;
}

// The receiver stands before the pattern, the same order in which display_entry reads its
// positional arguments. Keep the two in step.
const std::vector<ParameterInfo>& display_params() {
    static const std::vector<ParameterInfo> params = {
        receiver_parameter(NativeTypeId::datetime),
        ParameterInfo{.name = "pattern",
                      .docs = "The format used to display the datetime.",
                      .input = accepted_types({NativeTypeId::str, NativeTypeId::auto_}),
                      .default_value = [] { return Value(AutoValue{}); },
                      .positional = true},
    };
    return params;
}

const std::vector<ParameterInfo>& duration_params() {
    // Built inside a lambda so that the defaults can be added while the list is still mutable; the
    // static itself is const from then on.
    static const std::vector<ParameterInfo> params = [] {
        std::vector<ParameterInfo> list = {
            named_int("seconds", "The number of seconds."),
            named_int("minutes", "The number of minutes."),
            named_int("hours", "The number of hours."),
            named_int("days", "The number of days."),
            named_int("weeks", "The number of weeks."),
        };
        // The explicit int64_t makes the default the same integer kind that the parameter accepts.
        // duration_constructor applies its own zero for a missing unit, so a changed default has
        // to be changed there too.
        for (auto& p : list) p.default_value = [] { return Value(int64_t{0}); };
        return list;
    }();
    return params;
}

// --- Entries ---------------------------------------------------------------

DiagResult<Value> today_entry(PassContext& engine, const Context&, Arguments& args) {
    // Copied now because args is moved from before the error path below needs the span.
    const NodeSpan span = args.span;
    auto offset = QTRY(take_named<SmartIntCast>(args, "offset"));
    QTRY(finish_arguments(std::move(args)));
    // Stays empty for a missing or auto offset, so the host receives an empty optional rather than
    // 0. An explicit offset of 0 is passed on as 0 and remains distinguishable from auto.
    std::optional<int64_t> hours;
    if (offset && !offset->is_auto()) hours = *offset->custom;
    // Stays empty when there is no host or the host returns no date. datetime_today then receives
    // the empty optional, and any error it returns is reported at the call.
    std::optional<Datetime> date;
    if (engine.host) {
        if (auto host_date = engine.host->today(hours))
            date = Datetime::make_date(host_date->year, host_date->month, host_date->day);
    }
    auto today = datetime_today(date);
    if (!today) return message_at(std::move(today).error(), span);
    return Value(*today);
}

DiagResult<Value> display_entry(PassContext&, const Context&, Arguments& args) {
    const NodeSpan span = args.span;
    // The receiver is itself a positional argument, so it has to be taken first; otherwise the
    // pattern read on the next line would meet the receiver.
    Datetime self = QTRY(expect_positional<ExactKind<Datetime>>(args, "self"));
    auto pattern = QTRY(take_positional<PatternCast>(args));
    QTRY(finish_arguments(std::move(args)));
    // A missing pattern and an explicit auto both lead to the overload without a pattern, which
    // picks the default format. Only a custom pattern is dereferenced.
    auto text = (pattern && !pattern->is_auto()) ? display_datetime(self, *pattern->custom)
                                                 : display_datetime(self);
    if (!text) return message_at(std::move(text).error(), span);
    return Value(SharedString(*text));
}

// Tests for presence, not for zero: an hour of 0 becomes the integer 0, and only an absent part
// becomes none. The widening to int64_t gives parts of different C++ types the one integer type
// used for values.
template <class T>
Value int_or_none(std::optional<T> part) {
    if (!part) return Value(NoneValue{});
    return Value(static_cast<int64_t>(*part));
}

// The argument names both the Datetime method to call and the generated function, so year yields
// year_entry, which returns self.year(). The method table below refers to these generated names.
#define QUOREL_DATETIME_ACCESSOR(field)                                              \
    DiagResult<Value> field##_entry(PassContext&, const Context&, Arguments& args) { \
        Datetime self = QTRY(expect_positional<ExactKind<Datetime>>(args, "self"));  \
        QTRY(finish_arguments(std::move(args)));                                     \
        return int_or_none(self.field());                                            \
    }
QUOREL_DATETIME_ACCESSOR(year)
QUOREL_DATETIME_ACCESSOR(month)
QUOREL_DATETIME_ACCESSOR(weekday)
QUOREL_DATETIME_ACCESSOR(day)
QUOREL_DATETIME_ACCESSOR(hour)
QUOREL_DATETIME_ACCESSOR(minute)
QUOREL_DATETIME_ACCESSOR(second)
QUOREL_DATETIME_ACCESSOR(ordinal)
#undef QUOREL_DATETIME_ACCESSOR

#define QUOREL_DURATION_ACCESSOR(name, total)                                                  \
    DiagResult<Value> duration_##name##_entry(PassContext&, const Context&, Arguments& args) { \
        Duration self = QTRY(expect_positional<ExactKind<Duration>>(args, "self"));            \
        QTRY(finish_arguments(std::move(args)));                                               \
        return Value(self.total());                                                            \
    }
QUOREL_DURATION_ACCESSOR(seconds, total_seconds)
QUOREL_DURATION_ACCESSOR(minutes, total_minutes)
QUOREL_DURATION_ACCESSOR(hours, total_hours)
QUOREL_DURATION_ACCESSOR(days, total_days)
QUOREL_DURATION_ACCESSOR(weeks, total_weeks)
#undef QUOREL_DURATION_ACCESSOR

// --- Records ---------------------------------------------------------------

const Scope& datetime_record_scope() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Initialization of a local static is thread-safe, so concurrent first calls still
    // build it once.
    static const Scope scope = build_datetime_scope();
    return scope;
}
const Scope& duration_record_scope() {
    static const Scope scope = build_duration_scope();
    return scope;
}

// Methods that take nothing but their receiver share this parameter list. A method with a further
// parameter needs a list of its own, as display has.
constexpr auto kDatetimeSelf = &receiver_only_params<NativeTypeId::datetime>;
constexpr auto kDurationSelf = &receiver_only_params<NativeTypeId::duration>;
constexpr auto kIntReturn = &returns_type<NativeTypeId::int_>;
constexpr auto kFloatReturn = &returns_type<NativeTypeId::float_>;

// A constant record can hold the addresses of functions but not the vectors and scope they
// produce. Storing addresses therefore puts off that work until somebody asks for it.
constexpr NativeFuncRecord datetime_record{
    .name = "datetime",
    .title = "Construct",
    .docs =
        "Creates a new datetime.\n\n"
        "You can specify the datetime using a year, month, day, hour, minute, and "
        "second. The year, month and day store a date; the hour, minute and second a "
        "time; all six a full datetime. The default format of `display` is chosen "
        "accordingly.",
    .keywords = {},
    .call = &datetime_constructor,
    .params = &datetime_params,
    .returns = &returns_type<NativeTypeId::datetime>,
    .scope = &datetime_record_scope,
};

// A row added here becomes available to datetime_method_record and to the scope made by
// build_datetime_scope at once. Its parameter list has to agree with what the entry reads, since
// the entry fetches its arguments independently of this table.
const NativeFuncRecord datetime_methods[] = {
    {.name = "today",
     .title = "Today",
     .docs = "Returns the current date.",
     .keywords = {},
     .call = &today_entry,
     .params = &today_params,
     .returns = &returns_type<NativeTypeId::datetime>},
    {.name = "display",
     .title = "Display",
     .docs = "Displays the datetime in a specified format.\n\n"
             "Depending on whether you have defined just a date, a time or both, the "
             "default format will be different. If you specified a date, it will be "
             "`[[year]-[month]-[day]]`. If you specified a time, it will be "
             "`[[hour]:[minute]:[second]]`. In the case of a datetime, it will be "
             "`[[year]-[month]-[day] [hour]:[minute]:[second]]`.",
     .keywords = {},
     .call = &display_entry,
     .params = &display_params,
     .returns = &returns_type<NativeTypeId::str>},
    {.name = "year",
     .title = "Year",
     .docs = "The year if it was specified, or `{none}` for times without a date.",
     .keywords = {},
     .call = &year_entry,
     .params = kDatetimeSelf,
     .returns = kIntReturn},
    {.name = "month",
     .title = "Month",
     .docs = "The month if it was specified, or `{none}` for times without a date.",
     .keywords = {},
     .call = &month_entry,
     .params = kDatetimeSelf,
     .returns = kIntReturn},
    {.name = "weekday",
     .title = "Weekday",
     .docs = "The weekday (counting Monday as 1) or `{none}` for times without a date.",
     .keywords = {},
     .call = &weekday_entry,
     .params = kDatetimeSelf,
     .returns = kIntReturn},
    {.name = "day",
     .title = "Day",
     .docs = "The day if it was specified, or `{none}` for times without a date.",
     .keywords = {},
     .call = &day_entry,
     .params = kDatetimeSelf,
     .returns = kIntReturn},
    {.name = "hour",
     .title = "Hour",
     .docs = "The hour if it was specified, or `{none}` for dates without a time.",
     .keywords = {},
     .call = &hour_entry,
     .params = kDatetimeSelf,
     .returns = kIntReturn},
    {.name = "minute",
     .title = "Minute",
     .docs = "The minute if it was specified, or `{none}` for dates without a time.",
     .keywords = {},
     .call = &minute_entry,
     .params = kDatetimeSelf,
     .returns = kIntReturn},
    {.name = "second",
     .title = "Second",
     .docs = "The second if it was specified, or `{none}` for dates without a time.",
     .keywords = {},
     .call = &second_entry,
     .params = kDatetimeSelf,
     .returns = kIntReturn},
    {.name = "ordinal",
     .title = "Ordinal",
     .docs = "The ordinal (day of the year), or `{none}` for times without a date.",
     .keywords = {},
     .call = &ordinal_entry,
     .params = kDatetimeSelf,
     .returns = kIntReturn},
};

constexpr NativeFuncRecord duration_record{
    .name = "duration",
    .title = "Construct",
    .docs =
        "Creates a new duration.\n\n"
        "You can specify the duration using weeks, days, hours, minutes and seconds. "
        "You can also get a duration by subtracting two datetimes.",
    .keywords = {},
    .call = &duration_constructor,
    .params = &duration_params,
    .returns = &returns_type<NativeTypeId::duration>,
    .scope = &duration_record_scope,
};

// One unit token supplies the method name, the wording of the docs and the callback: seconds gives
// the name "seconds" and the function duration_seconds_entry. A new unit therefore needs a
// matching accessor above.
#define QUOREL_DURATION_METHOD(unit, unit_title)                                           \
    {                                                                                      \
        .name = #unit, .title = unit_title,                                                \
        .docs = "The duration expressed in " #unit                                         \
                ".\n\n"                                                                    \
                "This function returns the total duration represented in " #unit           \
                ", as a "                                                                  \
                "floating-point number rather than the second component of the duration.", \
        .keywords = {}, .call = &duration_##unit##_entry, .params = kDurationSelf,         \
        .returns = kFloatReturn                                                            \
    }
const NativeFuncRecord duration_methods[] = {
    QUOREL_DURATION_METHOD(seconds, "Seconds"), QUOREL_DURATION_METHOD(minutes, "Minutes"),
    QUOREL_DURATION_METHOD(hours, "Hours"),     QUOREL_DURATION_METHOD(days, "Days"),
    QUOREL_DURATION_METHOD(weeks, "Weeks"),
};
#undef QUOREL_DURATION_METHOD

// Scans linearly for an exact, case-sensitive match, so "Year" does not find "year". The pointer
// refers into the static table and stays valid for the life of the program; an unknown name gives
// a null pointer.
template <std::size_t N>
const NativeFuncRecord* find_record(const NativeFuncRecord (&records)[N], std::string_view name) {
    for (const auto& record : records)
        if (record.name == name) return &record;
    return nullptr;
}

}  // namespace

// --- Casts -----------------------------------------------------------------

HintedMessageResult<int32_t> cast_i32(Value value) {
    auto i = integer_of(value);
    if (!i) return std::unexpected(std::move(i).error());
    // Compared while still 64 bits wide, so the narrowing below cannot change the value. Both
    // limits are allowed: 2147483647 passes and 2147483648 is refused.
    if (*i < std::numeric_limits<int32_t>::min() || *i > std::numeric_limits<int32_t>::max())
        return std::unexpected(text_message("number too large"));
    return static_cast<int32_t>(*i);
}

// Checks only that the number fits a byte. An hour of 99 passes here, so calendar and clock limits
// are not enforced by this cast.
HintedMessageResult<uint8_t> cast_u8(Value value) {
    auto i = integer_of(value);
    if (!i) return std::unexpected(std::move(i).error());
    if (*i < 0) return std::unexpected(text_message("number must be at least zero"));
    if (*i > 255) return std::unexpected(text_message("number too large"));
    return static_cast<uint8_t>(*i);
}

// Goes through cast_u8 first, so the message depends on how far off the number is: -1 must be at
// least zero, 300 is too large, while 0 and 13 fit a byte and are reported as an invalid month.
HintedMessageResult<uint8_t> cast_month(Value value) {
    auto byte = cast_u8(std::move(value));
    if (!byte) return byte;
    if (*byte < 1 || *byte > 12) return std::unexpected(text_message("month is invalid"));
    return byte;
}

HintedMessageResult<Smart<DisplayPattern>> cast_smart_display_pattern(Value value) {
    if (value.is<AutoValue>()) return Smart<DisplayPattern>::automatic();
    // Symbols are taken as well as strings and go through the same text conversion. The value is
    // moved only inside this branch, which returns on every path, so the error at the end still
    // describes an intact value.
    if (value.is<SharedString>() || value.is<Symbol>()) {
        auto text = Castable<SharedString>::cast_from_value(std::move(value));
        if (!text) return std::unexpected(std::move(text).error());
        auto pattern = parse_display_pattern(text->view());
        if (!pattern) return std::unexpected(text_message(pattern.error()));
        return Smart<DisplayPattern>::of(std::move(*pattern));
    }
    return std::unexpected(
        describe_cast_error(accepted_types({NativeTypeId::str, NativeTypeId::auto_}), value));
}

// --- Datetime --------------------------------------------------------------

DiagResult<Value> datetime_constructor(PassContext&, const Context&, Arguments& args) {
    const NodeSpan span = args.span;
    DatetimeParts parts;
    // Components are read in a fixed order and the first bad one ends the call, so a wrong year is
    // reported before a wrong month. One left out stays empty in parts, and datetime_from_parts
    // works from which ones are present.
    parts.year = QTRY(take_named<I32Cast>(args, "year"));
    parts.month = QTRY(take_named<MonthCast>(args, "month"));
    parts.day = QTRY(take_named<U8Cast>(args, "day"));
    parts.hour = QTRY(take_named<U8Cast>(args, "hour"));
    parts.minute = QTRY(take_named<U8Cast>(args, "minute"));
    parts.second = QTRY(take_named<U8Cast>(args, "second"));
    QTRY(finish_arguments(std::move(args)));
    auto made = datetime_from_parts(parts);
    if (!made) return message_at(std::move(made).error(), span);
    return Value(*made);
}

const NativeFuncRecord& datetime_constructor_record() {
    return datetime_record;
}

// Searches methods only: "today" is found, but "datetime" gives a null pointer because the
// constructor has its own record.
const NativeFuncRecord* datetime_method_record(std::string_view name) {
    return find_record(datetime_methods, name);
}

// Makes a new Scope on each call; datetime_record_scope keeps the single copy that the constructor
// record hands out.
Scope build_datetime_scope() {
    return native_func_scope(datetime_methods);
}

// --- Duration --------------------------------------------------------------

DiagResult<Value> duration_constructor(PassContext&, const Context&, Arguments& args) {
    const NodeSpan span = args.span;
    int64_t units[5] = {};
    // The position links each name to its slot in units and to the argument order of
    // duration_from_units below. With days 1 and weeks 2, units becomes 0, 0, 0, 1, 2. Reordering
    // the names alone would put amounts under the wrong unit.
    constexpr std::string_view names[5] = {"seconds", "minutes", "hours", "days", "weeks"};
    for (std::size_t k = 0; k < 5; ++k)
        units[k] = QTRY(take_named<ExactKind<int64_t>>(args, names[k])).value_or(0);
    QTRY(finish_arguments(std::move(args)));
    auto made = duration_from_units(units[0], units[1], units[2], units[3], units[4]);
    if (!made) return message_at(std::move(made).error(), span);
    return Value(*made);
}

const NativeFuncRecord& duration_constructor_record() {
    return duration_record;
}

const NativeFuncRecord* duration_method_record(std::string_view name) {
    return find_record(duration_methods, name);
}

Scope build_duration_scope() {
    return native_func_scope(duration_methods);
}

}  // namespace quorel
