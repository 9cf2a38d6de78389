/*
 * Parses a date and time display pattern into a tree of items and writes a Datetime through that
 * tree. The recursive parser checks component names, modifiers and bracket nesting, and answers a
 * bad pattern with a message that carries a byte index. Modifier keywords are stored as their
 * position in the keyword tables, and the writer branches on those numbers, so tables and writer
 * must change together. The writer then walks the tree and appends to one string, stopping at the
 * first component the value has no data for.
 */
#include "quorel/foundations/display_pattern.hpp"

#include <optional>
#include <span>
#include <utility>

namespace quorel {
namespace {

using Name = PatternComponentName;
using Mod = PatternModifier;
using sv = std::string_view;

// Counts brackets open at the same time. An item and a nested description inside it each take one,
// and the limit bounds the recursion of the parser.
constexpr int kMaxOpenBrackets = 255;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
// Characters that end a name or modifier. A colon is not among them, so `repr:long` is read as one
// token and split later.
bool ends_token(char c) {
    return is_space(c) || c == '[' || c == ']' || c == '\\';
}

// Folds ASCII letters only, independent of locale; other bytes must match exactly.
bool iequals(sv a, sv b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string at(sv what, std::size_t index) {
    return std::string(what) + " at index " + std::to_string(index);
}
std::string invalid_modifier(sv text, std::size_t index) {
    return at("invalid modifier '" + std::string(text) + "'", index);
}
std::string missing_bracket(std::size_t index) {
    return at("missing closing bracket for bracket", index);
}

// The order must follow the PatternComponentName enumerators, because lookup_name casts a position
// in this table straight to that type.
constexpr sv kComponentNames[] = {
    "day",           "month",         "ordinal",        "weekday", "week_number", "year",
    "hour",          "minute",        "second",         "period",  "subsecond",   "offset_hour",
    "offset_minute", "offset_second", "unix_timestamp", "ignore",  "end",
};
// The order must follow the PatternModifier enumerators, since item() casts positions to them. The
// assertion below catches a wrong count but not a wrong order.
constexpr sv kModifierNames[] = {
    "padding", "repr", "case_sensitive", "one_indexed", "base",           "sign",
    "range",   "case", "digits",         "precision",   "trailing_input", "count",
};
static_assert(std::size(kModifierNames) == kPatternModifierCount);

// In this and the following tables the position of a keyword is the number that gets stored.
// Reordering `zero`, `space`, `none`, for example, would change what padding 2 means to
// write_padded.
constexpr sv kPadding[] = {"zero", "space", "none"};
// True is 0 and false is 1, so testing a boolean modifier against 0 asks whether it is on.
constexpr sv kBool[] = {"true", "false"};
constexpr sv kMonthRepr[] = {"numerical", "long", "short"};
constexpr sv kWeekdayRepr[] = {"long", "short", "sunday", "monday"};
constexpr sv kWeekRepr[] = {"iso", "sunday", "monday"};
constexpr sv kYearRepr[] = {"full", "century", "last_two"};
constexpr sv kHourRepr[] = {"24", "12"};
constexpr sv kBase[] = {"calendar", "iso_week"};
constexpr sv kSign[] = {"automatic", "mandatory"};
constexpr sv kRange[] = {"extended", "standard"};
constexpr sv kCase[] = {"upper", "lower"};
// `1+` sits at 0, which lets positions 1 to 9 equal the digit count they stand for.
constexpr sv kDigits[] = {"1+", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr sv kPrecision[] = {"second", "millisecond", "microsecond", "nanosecond"};
constexpr sv kTrailing[] = {"prohibit", "discard"};

// The keywords a component takes for a key; empty when it takes no such key.
// `count` is numeric and reported by a one-entry marker list.
constexpr sv kNumeric[] = {"<number>"};
// An empty span doubles as the refusal: item() reports the key as invalid for that component. The
// same key may have different keywords by component, as `repr` does for month and hour.
std::span<const sv> modifier_values(Name name, Mod key) {
    switch (key) {
        case Mod::padding:
            switch (name) {
                case Name::day:
                case Name::month:
                case Name::ordinal:
                case Name::week_number:
                case Name::year:
                case Name::hour:
                case Name::minute:
                case Name::second:
                case Name::offset_hour:
                case Name::offset_minute:
                case Name::offset_second:
                    return kPadding;
                default:
                    return {};
            }
        case Mod::repr:
            switch (name) {
                case Name::month:
                    return kMonthRepr;
                case Name::weekday:
                    return kWeekdayRepr;
                case Name::week_number:
                    return kWeekRepr;
                case Name::year:
                    return kYearRepr;
                case Name::hour:
                    return kHourRepr;
                default:
                    return {};
            }
        case Mod::case_sensitive:
            if (name == Name::month || name == Name::weekday || name == Name::period) return kBool;
            return {};
        case Mod::one_indexed:
            return name == Name::weekday ? std::span<const sv>(kBool) : std::span<const sv>();
        case Mod::base:
            return name == Name::year ? std::span<const sv>(kBase) : std::span<const sv>();
        case Mod::sign:
            if (name == Name::year || name == Name::offset_hour || name == Name::unix_timestamp)
                return kSign;
            return {};
        case Mod::range:
            return name == Name::year ? std::span<const sv>(kRange) : std::span<const sv>();
        case Mod::case_:
            return name == Name::period ? std::span<const sv>(kCase) : std::span<const sv>();
        case Mod::digits:
            return name == Name::subsecond ? std::span<const sv>(kDigits) : std::span<const sv>();
        case Mod::precision:
            return name == Name::unix_timestamp ? std::span<const sv>(kPrecision)
                                                : std::span<const sv>();
        case Mod::trailing_input:
            return name == Name::end ? std::span<const sv>(kTrailing) : std::span<const sv>();
        case Mod::count:
            return name == Name::ignore ? std::span<const sv>(kNumeric) : std::span<const sv>();
    }
    return {};
}

// `count:` takes 1 to 65535 in decimal digits.
std::optional<std::uint32_t> parse_count(sv text) {
    // Five digits at most keeps `n` below 100000, so the multiplication cannot overflow. Leading
    // zeros are accepted within that length.
    if (text.empty() || text.size() > 5) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // Zero gets through here; item() turns it away by treating the count as missing.
    if (n > 65535) return std::nullopt;
    return n;
}

// One `key:value` pair as written, with byte offsets for error messages. In `[year repr:last_two]`
// the key starts at 6 and the value at 11. The views point into the pattern text.
struct RawModifier {
    sv key;
    std::size_t key_at;
    sv value;
    std::size_t value_at;
};

// A single-pass recursive descent parser: sequence() calls item(), which calls
// nested_description(), which calls sequence() again. All share `pos_` and `open_`. An error ends
// the whole parse, so neither is restored on failure. The pattern text must outlive the parser,
// though the items it returns own their strings.
class Parser {
  public:
    explicit Parser(sv text) : s_(text) {}

    // Reads literals and items up to the end of the text or, when nested, up to a closing bracket.
    // At the top level a stray `]` is ordinary text, so `a\[b]` becomes the single literal `a[b]`.
    std::expected<std::vector<PatternItem>, std::string> sequence(bool nested) {
        std::vector<PatternItem> items;
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == '\\') {
                // A backslash at the very end is reported at its own index; one before an
                // unsuitable character is reported at that character.
                if (pos_ + 1 >= s_.size())
                    return std::unexpected(at("expected valid escape sequence", pos_));
                const char next = s_[pos_ + 1];
                if (next != '[' && next != ']' && next != '\\')
                    return std::unexpected(at("expected valid escape sequence", pos_ + 1));
                push_literal(items, sv(&s_[pos_ + 1], 1));
                pos_ += 2;
            } else if (c == ']') {
                if (nested) break;  // the caller consumes it
                push_literal(items, "]");
                ++pos_;
            } else if (c == '[') {
                // The `this->` is needed because the new local variable hides the method of the
                // same name.
                auto item = this->item();
                if (!item) return std::unexpected(std::move(item.error()));
                items.push_back(std::move(*item));
            } else {
                const std::size_t start = pos_;
                while (pos_ < s_.size() && s_[pos_] != '[' && s_[pos_] != ']' && s_[pos_] != '\\')
                    ++pos_;
                // The branches above took the three special characters, so this run has at least
                // one character and the loop always advances.
                push_literal(items, s_.substr(start, pos_ - start));
            }
        }
        return items;
    }

  private:
    // Joins neighbouring literals, so an escape in the middle of text does not split it into
    // several items.
    static void push_literal(std::vector<PatternItem>& items, sv text) {
        if (!items.empty() && items.back().kind == PatternItem::Kind::literal) {
            items.back().literal += text;
            return;
        }
        PatternItem item;
        item.kind = PatternItem::Kind::literal;
        item.literal = std::string(text);
        items.push_back(std::move(item));
    }

    std::optional<std::string> open_bracket() {
        // The 256th open bracket is refused. Callers lower `open_` again when they consume the
        // closing one, so siblings do not add up.
        if (++open_ == kMaxOpenBrackets + 1)
            return at("highly-nested format description is not supported in ", pos_);
        ++pos_;
        return std::nullopt;
    }

    bool skip_space() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
        return pos_ != start;
    }

    sv token() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && !ends_token(s_[pos_])) ++pos_;
        return s_.substr(start, pos_ - start);
    }

    // An item, from its "[" to its "]".
    std::expected<PatternItem, std::string> item() {
        const std::size_t open_at = pos_;
        if (auto e = open_bracket()) return std::unexpected(std::move(*e));
        const bool space_after_open = skip_space();
        const std::size_t name_at = pos_;
        const sv name = token();
        // `[]` is reported at index 0, while `[ ]` is reported at index 1, just after the bracket.
        if (name.empty())
            return std::unexpected(
                at("expected component name", space_after_open ? open_at + 1 : open_at));
        const bool is_optional = iequals(name, "optional");
        const bool is_first = iequals(name, "first");

        std::vector<RawModifier> modifiers;
        std::vector<PatternItem> nested;
        std::size_t second_nested_at = 0;
        // Collects modifiers and nested descriptions before the component is known to be valid.
        // Malformed modifiers are therefore reported first: `[foo bar]` complains about `bar`, not
        // about `foo`.
        while (true) {
            const bool spaced = skip_space();
            if (pos_ >= s_.size()) break;
            const char c = s_[pos_];
            if (c == '[') {
                // Only the first nested description needs a space before it; `[first [a][b]]` is
                // fine, `[first[a]]` is not.
                if (nested.empty() && !spaced)
                    return std::unexpected(
                        at("expected whitespace before nested format description", pos_));
                if (!is_optional && !is_first) {
                    // Checks the name first, so a misspelled component is reported as such instead
                    // of as one that cannot hold nested descriptions.
                    if (!lookup_name(name))
                        return std::unexpected(
                            at("invalid component name '" + std::string(name) + "'", name_at));
                    return std::unexpected(
                        at("nested format descriptions is not supported in on this component",
                           open_at));
                }
                // Remembered for the `optional` error below, which points at the surplus
                // description.
                if (nested.size() == 1) second_nested_at = pos_;
                auto description = nested_description();
                if (!description) return std::unexpected(std::move(description.error()));
                nested.push_back(std::move(*description));
                continue;
            }
            // Modifiers must come before nested descriptions. Any text after one ends the loop and
            // is reported as a missing closing bracket, as is a backslash.
            if (c == ']' || c == '\\' || !nested.empty()) break;
            const std::size_t token_at = pos_;
            const sv tok = token();
            // Splits at the first colon, so further colons belong to the value.
            const std::size_t colon = tok.find(':');
            if (colon == sv::npos) return std::unexpected(invalid_modifier(tok, token_at));
            if (colon == 0) return std::unexpected(invalid_modifier("", token_at));
            // An empty value is reported at the index just past the colon, where it should have
            // started.
            if (colon + 1 == tok.size())
                return std::unexpected(invalid_modifier("", token_at + colon + 1));
            modifiers.push_back(
                {tok.substr(0, colon), token_at, tok.substr(colon + 1), token_at + colon + 1});
        }
        if (pos_ >= s_.size() || s_[pos_] != ']') return std::unexpected(missing_bracket(open_at));
        const std::size_t close_at = pos_;
        ++pos_;
        --open_;

        // Takes no modifiers and any number of descriptions, including none.
        if (is_first) {
            if (!modifiers.empty())
                return std::unexpected(
                    invalid_modifier(modifiers.front().key, modifiers.front().key_at));
            PatternItem first;
            first.kind = PatternItem::Kind::first;
            first.items = std::move(nested);
            return first;
        }
        if (is_optional) {
            // All `format` modifiers are checked for spelling before the last one is weighed, so a
            // bad value is an error even when a later one would override it.
            for (const RawModifier& m : modifiers) {
                if (!iequals(m.key, "format"))
                    return std::unexpected(invalid_modifier(m.key, m.key_at));
                if (!iequals(m.value, "true") && !iequals(m.value, "false"))
                    return std::unexpected(invalid_modifier(m.value, m.value_at));
            }
            // Looks only at the last modifier: `format:false format:true` passes and the reverse
            // order fails.
            for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) {
                if (iequals(m->value, "false"))
                    return std::unexpected(
                        at("optional item with `format:false` is not supported in v1 and "
                           "v2 format descriptions",
                           m->key_at));
                break;  // the last one counts
            }
            if (nested.empty())
                return std::unexpected(at("expected nested format description", close_at));
            if (nested.size() > 1)
                return std::unexpected(
                    at("more than one nested format description is not supported in "
                       "`optional` components",
                       second_nested_at));
            PatternItem optional;
            optional.kind = PatternItem::Kind::optional;
            optional.items = std::move(nested);
            return optional;
        }

        auto found = lookup_name(name);
        if (!found)
            return std::unexpected(
                at("invalid component name '" + std::string(name) + "'", name_at));
        PatternItem item;
        item.kind = PatternItem::Kind::component;
        item.component.name = *found;
        bool has_count = false;
        // Modifiers apply from left to right, so a repeated key ends up with its last value.
        for (const RawModifier& m : modifiers) {
            std::optional<Mod> key;
            for (std::size_t k = 0; k < kPatternModifierCount; ++k)
                if (iequals(m.key, kModifierNames[k])) key = static_cast<Mod>(k);
            const auto values = key ? modifier_values(*found, *key) : std::span<const sv>();
            // Covers both an unknown key and a known key that this component does not take.
            if (values.empty()) return std::unexpected(invalid_modifier(m.key, m.key_at));
            if (*key == Mod::count) {
                auto n = parse_count(m.value);
                if (!n) return std::unexpected(invalid_modifier(m.value, m.value_at));
                item.component.count = static_cast<std::uint16_t>(*n);
                // Makes `count:0` end in the same error as leaving the count out, since an
                // `ignore` component must have a nonzero one.
                has_count = *n != 0;
                continue;
            }
            std::optional<std::uint8_t> index;
            for (std::size_t v = 0; v < values.size(); ++v)
                if (iequals(m.value, values[v])) index = static_cast<std::uint8_t>(v);
            if (!index) return std::unexpected(invalid_modifier(m.value, m.value_at));
            // Stores the keyword's position under its key. `repr:last_two` on a year stores 2,
            // which write_component later tests as `repr == 2`.
            item.component.values[static_cast<std::size_t>(*key)] = *index;
        }
        if (*found == Name::ignore && !has_count)
            return std::unexpected(at("missing required modifier count for component", name_at));
        return item;
    }

    // "[" pattern "]" inside an `optional` or `first` item.
    std::expected<PatternItem, std::string> nested_description() {
        const std::size_t open_at = pos_;
        if (auto e = open_bracket()) return std::unexpected(std::move(*e));
        auto items = sequence(true);
        if (!items) return std::unexpected(std::move(items.error()));
        // sequence() stops at a `]` or at the end of the text, so not being at the end means the
        // closing bracket is next.
        if (pos_ >= s_.size()) return std::unexpected(missing_bracket(open_at));
        ++pos_;
        --open_;
        PatternItem compound;
        compound.kind = PatternItem::Kind::compound;
        compound.items = std::move(*items);
        return compound;
    }

    static std::optional<Name> lookup_name(sv name) {
        for (std::size_t i = 0; i < std::size(kComponentNames); ++i)
            if (iequals(name, kComponentNames[i])) return static_cast<Name>(i);
        return std::nullopt;
    }

    sv s_;
    std::size_t pos_ = 0;
    int open_ = 0;
};

// ---- formatting ----

constexpr const char* kInsufficient = "failed to format datetime (insufficient information)";

constexpr sv kMonthNames[] = {"January",   "February", "March",    "April",
                              "May",       "June",     "July",     "August",
                              "September", "October",  "November", "December"};
constexpr sv kWeekdayNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                "Friday", "Saturday", "Sunday"};

// `width` is a minimum: 7 at width 2 becomes `07`, or a space and `7`, or plain `7` for padding 0,
// 1 and 2, while 123 is written in full.
void write_padded(std::string& out, std::uint64_t number, std::size_t width, std::uint8_t padding) {
    const std::string digits = std::to_string(number);
    if (padding != 2 && digits.size() < width)
        out.append(width - digits.size(), padding == 0 ? '0' : ' ');
    out += digits;
}

// Widens before negating, because the lowest 32-bit value has no positive counterpart in 32 bits.
std::uint64_t magnitude(std::int32_t v) {
    return v < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(v))
                 : static_cast<std::uint64_t>(v);
}

bool needs_date(Name n) {
    switch (n) {
        case Name::day:
        case Name::month:
        case Name::ordinal:
        case Name::weekday:
        case Name::week_number:
        case Name::year:
            return true;
        default:
            return false;
    }
}
bool needs_time(Name n) {
    switch (n) {
        case Name::hour:
        case Name::minute:
        case Name::second:
        case Name::period:
        case Name::subsecond:
            return true;
        default:
            return false;
    }
}

// Appends one component to `out` and returns an error message, or nullopt on success.
std::optional<std::string> write_component(std::string& out, const Datetime& v,
                                           const PatternComponent& c) {
    // The dereferences of date and time fields below rely on this check. A component that reads a
    // new field has to be listed in needs_date or needs_time as well.
    if ((needs_date(c.name) && !v.has_date()) || (needs_time(c.name) && !v.has_time()))
        return kInsufficient;
    const std::uint8_t padding = c.value(Mod::padding);
    const std::uint8_t repr = c.value(Mod::repr);
    switch (c.name) {
        case Name::day:
            write_padded(out, *v.day(), 2, padding);
            break;
        case Name::month:
            if (repr == 0)
                write_padded(out, *v.month(), 2, padding);
            else if (repr == 1)
                out += kMonthNames[*v.month() - 1];
            else
                out += kMonthNames[*v.month() - 1].substr(0, 3);
            break;
        case Name::ordinal:
            write_padded(out, *v.ordinal(), 3, padding);
            break;
        case Name::weekday: {
            const unsigned iso = *v.weekday();  // Monday 1 .. Sunday 7
            // Numbers start at 1 when one_indexed is true, which is stored as 0, and at 0
            // otherwise.
            const unsigned shift = c.value(Mod::one_indexed) == 0 ? 1 : 0;
            if (repr == 0)
                out += kWeekdayNames[iso - 1];
            else if (repr == 1)
                out += kWeekdayNames[iso - 1].substr(0, 3);
            else if (repr == 2)
                out += std::to_string(iso % 7 + shift);
            else
                out += std::to_string(iso - 1 + shift);
            break;
        }
        case Name::week_number: {
            const std::uint8_t week = repr == 0   ? datetime_iso_week(v)->week
                                      : repr == 1 ? *datetime_sunday_week(v)
                                                  : *datetime_monday_week(v);
            write_padded(out, week, 2, padding);
            break;
        }
        case Name::year: {
            // The ISO week year can differ from the calendar year near New Year: 1 January 2021
            // lies in week 53 of 2020.
            const std::int32_t year =
                c.value(Mod::base) == 1 ? datetime_iso_week(v)->year : *v.year();
            // The last two digits carry no sign, even for a negative year or with a mandatory
            // sign.
            if (repr == 2) {
                write_padded(out, magnitude(year) % 100, 2, padding);
                break;
            }
            // The sign goes before the padding and is not counted in the width, so year -44 in
            // full is `-0044`.
            if (year < 0)
                out += '-';
            else if (c.value(Mod::sign) == 1)
                out += '+';
            if (repr == 0)
                write_padded(out, magnitude(year), 4, padding);
            else
                write_padded(out, magnitude(year) / 100, 2, padding);
            break;
        }
        case Name::hour: {
            unsigned h = *v.hour();
            // On the 12-hour clock 0 and 12 both show as 12, and 13 shows as 1.
            if (repr == 1) h = h % 12 == 0 ? 12 : h % 12;
            write_padded(out, h, 2, padding);
            break;
        }
        case Name::minute:
            write_padded(out, *v.minute(), 2, padding);
            break;
        case Name::second:
            write_padded(out, *v.second(), 2, padding);
            break;
        case Name::period: {
            const bool pm = *v.hour() >= 12;
            if (c.value(Mod::case_) == 1)
                out += pm ? "pm" : "am";
            else
                out += pm ? "PM" : "AM";
            break;
        }
        case Name::subsecond: {
            std::string digits = std::to_string(*v.nanosecond());
            // Restores leading zeros so each digit stands at its decimal place. The nanosecond
            // must have at most nine digits, or the subtraction would wrap around.
            digits.insert(0, 9 - digits.size(), '0');
            const std::uint8_t d = c.value(Mod::digits);
            // `1+` drops trailing zeros but keeps one digit: 5000000 ns gives `005`, and 0 gives
            // `0`. A fixed count cuts without rounding, so two digits of the same value give `00`.
            if (d == 0) {
                while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
            } else {
                digits.resize(d);
            }
            out += digits;
            break;
        }
        case Name::offset_hour:
        case Name::offset_minute:
        case Name::offset_second:
        case Name::unix_timestamp:
            return kInsufficient;  // no value carries an offset
        case Name::ignore:
        // Valid in a pattern but adds nothing to the output.
        case Name::end:
            break;
    }
    return std::nullopt;
}

// Walks the tree depth first, appending as it goes. On an error `out` may already hold part of the
// text, so the caller must discard it.
std::optional<std::string> write_item(std::string& out, const Datetime& v,
                                      const PatternItem& item) {
    switch (item.kind) {
        case PatternItem::Kind::literal:
            out += item.literal;
            return std::nullopt;
        case PatternItem::Kind::component:
            return write_component(out, v, item.component);
        case PatternItem::Kind::compound:
        // An optional item is always written, and a component in it that lacks data fails the
        // whole output instead of being left out.
        case PatternItem::Kind::optional:
            for (const PatternItem& child : item.items)
                if (auto e = write_item(out, v, child)) return e;
            return std::nullopt;
        case PatternItem::Kind::first:
            if (item.items.empty()) return std::nullopt;
            // Uses the first description only. If that one fails the error is returned, and the
            // others are not tried.
            return write_item(out, v, item.items.front());
    }
    return std::nullopt;
}

// The defaults always parse (tested); value() would throw rather than read a
// missing pattern.
DisplayPattern parse_default(sv text) {
    return parse_display_pattern(text).value();
}

}  // namespace

std::expected<DisplayPattern, std::string> parse_display_pattern(std::string_view text) {
    Parser parser(text);
    // With `nested` false the sequence runs to the end of the text, so success means that the
    // whole pattern was read.
    auto items = parser.sequence(false);
    if (!items) return std::unexpected(std::move(items.error()));
    DisplayPattern pattern;
    pattern.text = std::string(text);
    // A compound root lets the writer treat the top level like any nested description.
    pattern.root.kind = PatternItem::Kind::compound;
    pattern.root.items = std::move(*items);
    return pattern;
}

const DisplayPattern& default_display_pattern(DatetimeKind kind) {
    // All three are parsed on the first call, whichever kind is asked for, and then reused, so the
    // returned reference stays valid.
    static const DisplayPattern date = parse_default("[year]-[month]-[day]");
    static const DisplayPattern time = parse_default("[hour]:[minute]:[second]");
    static const DisplayPattern both =
        parse_default("[year]-[month]-[day] [hour]:[minute]:[second]");
    switch (kind) {
        case DatetimeKind::date:
            return date;
        case DatetimeKind::time:
            return time;
        case DatetimeKind::datetime:
            return both;
    }
    // Reached only if `kind` holds a value outside the enumerators.
    return both;
}

std::expected<std::string, std::string> display_datetime(const Datetime& value,
                                                         const DisplayPattern& pattern) {
    std::string out;
    // Text written before the failure is dropped with `out`, so the caller gets either the full
    // string or just the message.
    if (auto e = write_item(out, value, pattern.root)) return std::unexpected(std::move(*e));
    return out;
}

std::expected<std::string, std::string> display_datetime(const Datetime& value) {
    // The default is chosen by the value's own kind, so its components match the fields that kind
    // is meant to have.
    return display_datetime(value, default_display_pattern(value.kind()));
}

}  // namespace quorel
