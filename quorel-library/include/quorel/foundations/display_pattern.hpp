#pragma once

// Display patterns of date and time values: literal text with components in
// square brackets ("[year]-[month repr:short]"), "\" escapes for brackets and
// backslashes, and the nested `optional` and `first` items. A pattern is
// parsed once into a tree of items; formatting walks the tree.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/foundations/datetime.hpp"

namespace quorel {

enum class PatternComponentName : std::uint8_t {
    day,
    month,
    ordinal,
    weekday,
    week_number,
    year,
    hour,
    minute,
    second,
    period,
    subsecond,
    offset_hour,
    offset_minute,
    offset_second,
    unix_timestamp,
    ignore,
    end,
};

// Modifier keys; `case_` is the key "case".
enum class PatternModifier : std::uint8_t {
    padding,
    repr,
    case_sensitive,
    one_indexed,
    base,
    sign,
    range,
    case_,
    digits,
    precision,
    trailing_input,
    count,
};
inline constexpr std::size_t kPatternModifierCount = 12;

// The value of a modifier is the index of its keyword in the component's list,
// the default being 0. The lists:
//   padding: zero, space, none
//   repr: month numerical, long, short; weekday long, short, sunday, monday;
//         week_number iso, sunday, monday; year full, century, last_two;
//         hour 24, 12
//   case_sensitive, one_indexed: true, false     base: calendar, iso_week
//   sign: automatic, mandatory     range: extended, standard
//   case: upper, lower     digits: 1+, 1, 2, ... 9
//   precision: second, millisecond, microsecond, nanosecond
//   trailing_input: prohibit, discard
// `count` of `ignore` is a number from 1 to 65535 and kept in `count`.
struct PatternComponent {
    PatternComponentName name = PatternComponentName::day;
    std::array<std::uint8_t, kPatternModifierCount> values{};
    std::uint16_t count = 0;

    std::uint8_t value(PatternModifier m) const { return values[static_cast<std::size_t>(m)]; }
};

struct PatternItem {
    enum class Kind : std::uint8_t { literal, component, compound, optional, first };
    Kind kind = Kind::compound;
    std::string literal;             // literal
    PatternComponent component;      // component
    std::vector<PatternItem> items;  // compound and first; optional holds exactly one
};

// The text as written and its parsed form (a compound).
struct DisplayPattern {
    std::string text;
    PatternItem root;
};

// Parses a pattern; the message names a byte offset into the text on failure
// ("invalid component name 'yaer' at index 1").
std::expected<DisplayPattern, std::string> parse_display_pattern(std::string_view text);

// "[year]-[month]-[day]", "[hour]:[minute]:[second]" or both joined by a space.
const DisplayPattern& default_display_pattern(DatetimeKind kind);

// Writes the value by the pattern; "failed to format datetime (insufficient
// information)" when a component needs a part the value lacks (any offset
// component and the Unix timestamp always do).
std::expected<std::string, std::string> display_datetime(const Datetime& value,
                                                         const DisplayPattern& pattern);
// With the default pattern of the value's kind.
std::expected<std::string, std::string> display_datetime(const Datetime& value);

}  // namespace quorel
