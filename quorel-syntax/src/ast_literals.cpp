/*
 * Turns the source text of literal tokens into values: characters for escapes and shorthands,
 * integers, floats, numbers with a unit, and enum markers. Each decoder works on the bare text
 * alone and shares no state with the others. Integers, unicode escapes and enum markers go through
 * parse_whole, which accepts a text only if it is consumed to its end, while numeric cuts off the
 * unit and leaves the rest to floating. Text that can't be decoded gives 0, or an empty optional
 * for enum markers; only escape throws, when the leading backslash is absent.
 */
#include "ast_literals.hpp"

#include <charconv>
#include <limits>
#include <system_error>

#include "chars.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::syntax::ast::literals {
namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

struct Entry {
    std::string_view text;
    char32_t c;
};

// Kept apart from the math table because the same text can differ in meaning: "~" is a no-break
// space here but the tilde operator U+223C in math.
constexpr Entry kShorthands[] = {
    {"...", 0x2026}, {"~", 0x00A0}, {"-", 0x2212}, {"--", 0x2013}, {"---", 0x2014}, {"-?", 0x00AD},
};

constexpr Entry kMathShorthands[] = {
    {"...", 0x2026}, {"-", 0x2212},   {"*", 0x2217},   {"~", 0x223C},   {"!=", 0x2260},
    {":=", 0x2254},  {"::=", 0x2A74}, {"=:", 0x2255},  {"<<", 0x226A},  {"<<<", 0x22D8},
    {">>", 0x226B},  {">>>", 0x22D9}, {"<=", 0x2264},  {">=", 0x2265},  {"->", 0x2192},
    {"-->", 0x27F6}, {"|->", 0x21A6}, {">->", 0x21A3}, {"->>", 0x21A0}, {"<-", 0x2190},
    {"<--", 0x27F5}, {"<-<", 0x21A2}, {"<<-", 0x219E}, {"<->", 0x2194}, {"<-->", 0x27F7},
    {"~>", 0x21DD},  {"~~>", 0x27FF}, {"<~", 0x21DC},  {"<~~", 0x2B33}, {"=>", 0x21D2},
    {"|=>", 0x2907}, {"==>", 0x27F9}, {"<==", 0x27F8}, {"<=>", 0x21D4}, {"<==>", 0x27FA},
    {"[|", 0x27E6},  {"|]", 0x27E7},  {"||", 0x2016},
};
// Pins the number of entries, so adding or dropping a row must be matched here.
static_assert(std::size(kMathShorthands) == 38);

// Compares whole texts, so "-" and "--" can't shadow each other and row order is free. Zero means
// not found, hence no row may map to it.
template <std::size_t N>
char32_t look_up(const Entry (&table)[N], std::string_view text) {
    for (const Entry& e : table)
        if (e.text == text) return e.c;
    return 0;
}

// Parses the whole text as a number of type T; nothing else may follow.
template <class T, class... A>
std::optional<T> parse_whole(std::string_view text, A... args) {
    // from_chars would accept a minus sign for signed types, so it is turned away first.
    if (text.empty() || text.front() == '-') return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, args...);
    // from_chars stops quietly at the first character it can't use, so "12a" in base 10 parses as
    // 12 with the end short of the text. Comparing the end rejects it; overflow is reported
    // through ec.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

char32_t escape(std::string_view text) {
    if (text.empty() || text.front() != '\\')
        throw_internal_error("escape text does not start with a backslash");
    if (text.substr(1, 2) == "u{") {
        std::size_t j = 3;
        while (j < text.size() && is_hex(text[j])) ++j;
        std::string_view digits = text.substr(3, j - 3);
        auto value = parse_whole<std::uint32_t>(digits, 16);
        if (!value || *value > 0x10FFFF || (*value >= 0xD800 && *value <= 0xDFFF)) return 0;
        return static_cast<char32_t>(*value);
    }
    // A lone backslash has nothing to decode, and decode needs an index inside the text.
    if (text.size() < 2) return 0;
    // Any other escape stands for the character after the backslash itself, so "\#" gives "#".
    return chars::decode(text, 1).c;
}

char32_t shorthand(std::string_view text) {
    return look_up(kShorthands, text);
}

char32_t math_shorthand(std::string_view text) {
    return look_up(kMathShorthands, text);
}

std::int64_t integer(std::string_view text) {
    int base = 10;
    if (text.size() >= 2 && text[0] == '0') {
        switch (text[1]) {
            case 'x':
                base = 16;
                break;
            case 'o':
                base = 8;
                break;
            case 'b':
                base = 2;
                break;
            default:
                break;
        }
        // from_chars doesn't understand base prefixes, so "0x1F" is cut to "1F" and read in base
        // 16 as 31. A text like "007" keeps base 10 and its zeros.
        if (base != 10) text.remove_prefix(2);
    }
    // Overflow, a sign or a bare prefix such as "0x" all end up as 0.
    return parse_whole<std::int64_t>(text, base).value_or(0);
}

double floating(std::string_view text) {
    if (text.empty() || text.front() == '-' || text.front() == '+') return 0.0;
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return 0.0;
    // from_chars leaves value untouched when out of range, so the direction must be found from the
    // text: "1e400" becomes infinity and "1e-400" becomes 0.
    if (ec == std::errc::result_out_of_range) {
        // A literal beyond the range reads as its limit: zero when it is too
        // small (a negative exponent, or no integral digit), else infinity.
        std::size_t e = text.find_first_of("eE");
        if (e != std::string_view::npos) {
            if (e + 1 < text.size() && text[e + 1] == '-') return 0.0;
        } else if (text.substr(0, text.find('.')).find_first_not_of('0') ==
                   std::string_view::npos) {
            return 0.0;
        }
        return std::numeric_limits<double>::infinity();
    }
    if (ec != std::errc()) return 0.0;
    return value;
}

std::pair<double, NumericUnit> numeric(std::string_view text) {
    std::size_t split = text.size();
    // Scans backwards so that an exponent stays with the number: "1e3em" stops at the 3 and splits
    // into "1e3" and "em".
    while (split > 0 &&
           ((text[split - 1] >= 'a' && text[split - 1] <= 'z') || text[split - 1] == '%'))
        --split;
    std::string_view suffix = text.substr(split);
    static constexpr std::pair<std::string_view, NumericUnit> kUnits[] = {
        {"pt", NumericUnit::Pt}, {"mm", NumericUnit::Mm},   {"cm", NumericUnit::Cm},
        {"in", NumericUnit::In}, {"rad", NumericUnit::Rad}, {"deg", NumericUnit::Deg},
        {"em", NumericUnit::Em}, {"fr", NumericUnit::Fr},
    };
    // The percent sign has no row in the table, so this default is what "50%" keeps, with the
    // value 50 rather than 0.5. A suffix matching no row keeps it too.
    NumericUnit unit = NumericUnit::Percent;
    for (auto [s, u] : kUnits)
        if (s == suffix) unit = u;
    return {floating(text.substr(0, split)), unit};
}

// Strips trailing dots and then one leading plus, so "12." gives 12, while "+" alone leaves
// nothing and gives no number.
std::optional<std::uint64_t> enum_number(std::string_view marker) {
    while (!marker.empty() && marker.back() == '.') marker.remove_suffix(1);
    if (!marker.empty() && marker.front() == '+') marker.remove_prefix(1);
    if (marker.empty() || marker.front() == '+') return std::nullopt;
    return parse_whole<std::uint64_t>(marker, 10);
}

}  // namespace quorel::syntax::ast::literals
