// The value builder every data reader feeds, the date-time marker rule and
// the resolution of plain YAML scalars.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "quorel/foundations/datetime.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/loading/data_values.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

// One open container. Only one of `items` and `dict` is used, as is_map decides; pending_key holds
// a map's key until its value arrives.
struct ValueBuilder::Frame {
    bool is_map = false;
    SharedVector<Value> items;  // a sequence's elements
    Dictionary dict;            // a map's entries
    std::optional<SharedString> pending_key;
};

ValueBuilder::ValueBuilder(uint64_t value_limit) : value_limit_(value_limit) {}

ValueBuilder::~ValueBuilder() {
    // Open containers are separate values until they are closed, so releasing
    // the stack frame by frame never recurses through nesting.
    while (!stack_.empty()) stack_.pop_back();
}

// Every finished value passes through here, scalars and closed containers alike. It becomes the
// result when nothing is open, the next element of an open sequence, or the value for the waiting
// key of an open map.
void ValueBuilder::place(Value value) {
    ++built_;
    if (stack_.empty()) {
        if (result_) throw_internal_error("value builder: a second top-level value");
        result_.emplace(std::move(value));
        return;
    }
    Frame& top = stack_.back();
    if (!top.is_map) {
        top.items.push_back(std::move(value));
        return;
    }
    if (!top.pending_key) throw_internal_error("value builder: a map value without its key");
    dictionary_insert(top.dict, std::move(*top.pending_key), std::move(value));
    // Clearing the key makes the map expect a new one, which is what expects_key reports.
    top.pending_key.reset();
}

void ValueBuilder::null() {
    place(Value(NoneValue{}));
}
void ValueBuilder::boolean(bool value) {
    place(Value(value));
}
void ValueBuilder::integer(int64_t value) {
    place(Value(value));
}

// Values above the signed maximum become floats and may lose digits: 9223372036854775807 stays an
// integer, the next number up is stored as a double.
void ValueBuilder::unsigned_integer(uint64_t value) {
    if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        place(Value(static_cast<int64_t>(value)));
    else
        place(Value(static_cast<double>(value)));
}

// The same rule in both directions, for readers whose integers may exceed 64 bits.
void ValueBuilder::integer128(__int128 value) {
    if (value >= std::numeric_limits<int64_t>::min() &&
        value <= std::numeric_limits<int64_t>::max())
        place(Value(static_cast<int64_t>(value)));
    else
        place(Value(static_cast<double>(value)));
}

void ValueBuilder::floating(double value) {
    place(Value(value));
}
void ValueBuilder::text(std::string_view value) {
    place(Value(SharedString(value)));
}

void ValueBuilder::bytes(std::span<const uint8_t> value) {
    place(Value(bytes_from_vector(std::vector<uint8_t>(value.begin(), value.end()))));
}

// Places a value that is already built, for instance a whole container, as a single unit.
void ValueBuilder::value(Value value) {
    place(std::move(value));
}

void ValueBuilder::begin_sequence(std::optional<uint64_t> count) {
    if (expects_key()) throw_internal_error("value builder: a sequence where a key belongs");
    Frame frame;
    // The announced count comes from the data, so it is only a hint. The cap keeps a huge claim
    // from reserving memory for elements that may never come.
    if (count) frame.items.reserve(std::min<uint64_t>(*count, data_reserve_limit));
    stack_.push_back(std::move(frame));
}

void ValueBuilder::begin_map(std::optional<uint64_t> count) {
    if (expects_key()) throw_internal_error("value builder: a map where a key belongs");
    Frame frame;
    frame.is_map = true;
    // An empty map, or one of unknown size, reserves nothing. Keys and values are separate lists,
    // so both are reserved.
    if (count && *count > 0) {
        auto reserve = static_cast<std::size_t>(std::min<uint64_t>(*count, data_reserve_limit));
        frame.dict.map = Rc<DictionaryMap>::make();
        DictionaryMap& map = frame.dict.map.make_mut();
        map.keys.reserve(reserve);
        map.values.reserve(reserve);
    }
    stack_.push_back(std::move(frame));
}

// Fails if the innermost container isn't a map or if the previous key still waits for its value;
// keys and values have to alternate.
void ValueBuilder::key(std::string_view key) {
    if (stack_.empty() || !stack_.back().is_map || stack_.back().pending_key)
        throw_internal_error("value builder: a key outside a map");
    stack_.back().pending_key.emplace(key);
}

// Closes the innermost container and places it in its parent. If `finished` is given, it also
// receives the closed value.
void ValueBuilder::end(Value* finished) {
    if (stack_.empty()) throw_internal_error("value builder: end without an open container");
    Frame frame = std::move(stack_.back());
    // The frame has to leave the stack before place runs, or the container would be put into
    // itself instead of its parent.
    stack_.pop_back();
    if (frame.is_map && frame.pending_key)
        throw_internal_error("value builder: a map closed after a key");
    // Only a closed map can be recognized as a date-time, since the rule depends on it having
    // exactly one entry.
    Value value = frame.is_map ? apply_datetime_marker(std::move(frame.dict))
                               : Value(Array::from_items(std::move(frame.items)));
    if (finished) *finished = value;
    place(std::move(value));
}

// True only inside a map that has no waiting key. The begin methods use it to refuse a container
// in key position.
bool ValueBuilder::expects_key() const {
    return !stack_.empty() && stack_.back().is_map && !stack_.back().pending_key;
}

std::size_t ValueBuilder::depth() const {
    return stack_.size();
}

// A result alone isn't enough: every container must be closed as well.
bool ValueBuilder::complete() const {
    return stack_.empty() && result_.has_value();
}

// Hands the result over and empties the slot, so a second call without a new value fails.
Value ValueBuilder::take() {
    if (!complete()) throw_internal_error("value builder: no complete value");
    Value value = std::move(*result_);
    result_.reset();
    return value;
}

namespace {

// Exactly `width` ASCII digits at `pos`.
std::optional<int> digits_at(std::string_view text, std::size_t pos, std::size_t width) {
    // Checking the length first keeps every later index inside the text, and lets callers pass
    // positions beyond its end.
    if (pos + width > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

struct DateParts {
    int year, month, day;
};
struct TimeParts {
    int hour, minute, second;
};

// year-month-day at the start, 10 characters.
std::optional<DateParts> date_at(std::string_view text) {
    auto year = digits_at(text, 0, 4);
    auto month = digits_at(text, 5, 2);
    auto day = digits_at(text, 8, 2);
    // The separators are read last: once the day's digits at 8 and 9 were found, the text is known
    // to be long enough for positions 4 and 7.
    if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
    return DateParts{*year, *month, *day};
}

// hour:minute:second at `pos`, 8 characters.
std::optional<TimeParts> time_at(std::string_view text, std::size_t pos) {
    auto hour = digits_at(text, pos, 2);
    auto minute = digits_at(text, pos + 3, 2);
    auto second = digits_at(text, pos + 6, 2);
    // As in date_at, finding the seconds proves that the separator positions exist.
    if (!hour || !minute || !second || text[pos + 2] != ':' || text[pos + 5] != ':')
        return std::nullopt;
    return TimeParts{*hour, *minute, *second};
}

// Two digits give at most 99, so the casts to eight bits lose nothing. Whether the date and time
// exist is left to Datetime, whose empty result is passed on.
std::optional<Datetime> make_date_time(const DateParts& d, const TimeParts& t) {
    return Datetime::make_datetime(d.year, static_cast<uint8_t>(d.month),
                                   static_cast<uint8_t>(d.day), static_cast<uint8_t>(t.hour),
                                   static_cast<uint8_t>(t.minute), static_cast<uint8_t>(t.second));
}

// The four whole-string forms, in order: date "T" time "Z", date "T" time,
// date, time.
std::optional<Datetime> parse_marker_text(std::string_view text) {
    // "1979-05-27T07:32:00Z" has 20 characters and the same text without its Z has 19. Other
    // lengths, such as those with fractions or a numeric offset, match no form here.
    if (text.size() == 20 || text.size() == 19) {
        auto date = date_at(text);
        auto time = date ? time_at(text, 11) : std::nullopt;
        if (date && time && text[10] == 'T' && (text.size() == 19 || text[19] == 'Z'))
            return make_date_time(*date, *time);
        return std::nullopt;
    }
    if (text.size() == 10) {
        auto date = date_at(text);
        if (!date) return std::nullopt;
        return Datetime::make_date(date->year, static_cast<uint8_t>(date->month),
                                   static_cast<uint8_t>(date->day));
    }
    if (text.size() == 8) {
        auto time = time_at(text, 0);
        if (!time) return std::nullopt;
        return Datetime::make_time(static_cast<uint8_t>(time->hour),
                                   static_cast<uint8_t>(time->minute),
                                   static_cast<uint8_t>(time->second));
    }
    return std::nullopt;
}

}  // namespace

// A dictionary becomes a date-time only if its single key is the marker and its value is a string
// in one of the accepted forms. Otherwise it comes back as it was, so ordinary data that happens
// to use the marker key isn't lost.
Value apply_datetime_marker(Dictionary dict) {
    if (dictionary_len(dict) != 1) return Value(std::move(dict));
    auto keys = dictionary_key_span(dict);
    if (keys[0].view() != toml_datetime_key) return Value(std::move(dict));
    const auto* text = dictionary_value_span(dict)[0].get_if<SharedString>();
    if (!text) return Value(std::move(dict));
    if (auto datetime = parse_marker_text(text->view())) return Value(*datetime);
    return Value(std::move(dict));
}

namespace {

bool is_digit_in(char c, int base) {
    // The cast matters: isxdigit is undefined for negative values, which a plain char above 0x7F
    // may have.
    if (base == 16) return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    return c >= '0' && c < '0' + base;
}

// Expects a character that is_digit_in has accepted; what is no decimal digit or small letter is
// taken as a capital.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The magnitude of an integer of the core schema (decimal digits, or 0x, 0o,
// 0b with their digits), without its sign. Nothing when the text is not one;
// `overflow` when it needs more than 128 bits.
std::optional<unsigned __int128> core_integer_magnitude(std::string_view text, bool& overflow) {
    overflow = false;
    int base = 10;
    // Needs at least one character after the prefix. A bare "0x" stays decimal and fails on the
    // "x". A leading zero alone changes nothing, so "010" is ten.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) {
        base = text[1] == 'x' ? 16 : text[1] == 'o' ? 8 : 2;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    unsigned __int128 value = 0;
    const auto limit = ~static_cast<unsigned __int128>(0);
    for (char c : text) {
        if (!is_digit_in(c, base)) return std::nullopt;
        auto digit = static_cast<unsigned>(digit_value(c));
        // Tests before multiplying whether value * base + digit would pass the limit. The loop
        // goes on after an overflow, because a later character may still show that the text is no
        // integer.
        if (value > (limit - digit) / static_cast<unsigned>(base)) overflow = true;
        value = value * static_cast<unsigned>(base) + digit;
    }
    return value;
}

// Checks the form only. Digits may be missing on one side of the dot, so "1." and ".5" pass while
// "." fails, and an exponent needs at least one digit. A sign is allowed before infinity but not
// before NaN.
bool is_core_float(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::string_view rest = text.substr(i);
    if (rest == ".inf" || rest == ".Inf" || rest == ".INF") return true;
    if (i == 0 && (rest == ".nan" || rest == ".NaN" || rest == ".NAN")) return true;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::size_t fraction = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++fraction;
        // "." alone, or ".e5", is not a number.
        if (digits == 0 && fraction == 0) return false;
    } else if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponent;
        if (exponent == 0) return false;
    }
    // Anything left over, as in "1.5kg", means the text is no number.
    return i == text.size();
}

// Expects a text that is_core_float has accepted.
double core_float_value(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    // The sign is removed here and applied at the end, because from_chars doesn't accept a leading
    // plus.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    if (text.size() == 4 && text[0] == '.' && (text[1] == 'i' || text[1] == 'I'))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    if (text.size() == 4 && text[0] == '.') return std::numeric_limits<double>::quiet_NaN();
    // from_chars takes neither a leading "." nor a trailing one without help.
    std::string digits;
    if (text[0] == '.') digits = "0";
    digits.append(text);
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large a magnitude is infinity; too small, zero.
        std::size_t e = digits.find_first_of("eE");
        bool tiny = e != std::string::npos && e + 1 < digits.size() && digits[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    (void)end;
    return negative ? -value : value;
}

}  // namespace

// Tries the readings from narrow to wide: null, boolean, integer, float, and at last a string.
// Integers come before floats because is_core_float also accepts plain digits, so "12" would
// otherwise become 12.0.
Value yaml_plain_scalar_value(std::string_view text) {
    if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL")
        return Value(NoneValue{});
    if (text == "true" || text == "True" || text == "TRUE") return Value(true);
    if (text == "false" || text == "False" || text == "FALSE") return Value(false);

    bool negative = false;
    std::string_view unsigned_text = text;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        unsigned_text.remove_prefix(1);
    }
    bool overflow = false;
    if (auto magnitude = core_integer_magnitude(unsigned_text, overflow); magnitude && !overflow) {
        constexpr auto signed_max =
            static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
        if (!negative) {
            if (*magnitude <= signed_max) return Value(static_cast<int64_t>(*magnitude));
            return Value(static_cast<double>(*magnitude));
        }
        // The negative side reaches one further than the positive: -9223372036854775808 still fits
        // 64 bits. Negating in 128 bits avoids overflow at that value.
        if (*magnitude <= signed_max + 1)
            return Value(static_cast<int64_t>(-static_cast<__int128>(*magnitude)));
        return Value(-static_cast<double>(*magnitude));
    }
    // Decimal digits beyond 128 bits read as a float too.
    if (is_core_float(text)) return Value(core_float_value(text));
    return Value(SharedString(text));
}

}  // namespace quorel
