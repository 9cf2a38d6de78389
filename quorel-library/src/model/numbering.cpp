/*
 * Turns numbers into text, either through a pattern such as "1.a" or through a user function.
 * Parsing splits a pattern into pieces, each a literal prefix with a counting symbol, plus a final
 * suffix; applying it pairs the pieces with the numbers and formats each number in the counting
 * system of its symbol. A few shared algorithms (positional, alphabetic, additive, fixed) serve
 * most systems and differ only in their tables. The casts at the end let scripts pass strings or
 * functions, and numbering_entry joins cast and application into the callable function.
 */
#include "quorel/model/numbering.hpp"

#include <array>
#include <utility>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/param_info.hpp"

namespace quorel {

namespace {

// Pattern characters in `CountingSymbol` order.
constexpr std::array<std::string_view, 24> kSymbolCharacters = {
    "1",  "a",  "A",  "i",  "I",  "α", "Α", "*", "א", "一", "壹", "あ",
    "い", "ア", "イ", "ㄱ", "가", "١", "۱", "१", "১", "ক",  "①",  "⓵"};

// A system that would repeat one sign more often than this writes decimal
// digits instead, so that no number asks for an unbounded string.
constexpr uint64_t kMaxRepeats = 1000;

// Digit tables are indexed by digit value, so the zero has to come first.
constexpr std::array<std::string_view, 10> kArabicDigits = {"0", "1", "2", "3", "4",
                                                            "5", "6", "7", "8", "9"};
constexpr std::array<std::string_view, 10> kEasternArabicDigits = {"٠", "١", "٢", "٣", "٤",
                                                                   "٥", "٦", "٧", "٨", "٩"};
constexpr std::array<std::string_view, 10> kPersianDigits = {"۰", "۱", "۲", "۳", "۴",
                                                             "۵", "۶", "۷", "۸", "۹"};
constexpr std::array<std::string_view, 10> kDevanagariDigits = {"०", "१", "२", "३", "४",
                                                                "५", "६", "७", "८", "९"};
constexpr std::array<std::string_view, 10> kBengaliDigits = {"০", "১", "২", "৩", "৪",
                                                             "৫", "৬", "৭", "৮", "৯"};

// Alphabets are indexed from zero but stand for numbers from one: entry 0 is the sign for 1. The
// length of a table is also the base used by format_alphabetic, so adding or removing a letter
// changes every number past the end.
constexpr std::array<std::string_view, 26> kLowerLatin = {
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
constexpr std::array<std::string_view, 26> kUpperLatin = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
constexpr std::array<std::string_view, 46> kHiraganaAiueo = {
    "あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "さ", "し", "す", "せ", "そ", "た",
    "ち", "つ", "て", "と", "な", "に", "ぬ", "ね", "の", "は", "ひ", "ふ", "へ", "ほ", "ま", "み",
    "む", "め", "も", "や", "ゆ", "よ", "ら", "り", "る", "れ", "ろ", "わ", "を", "ん"};
// This order has 47 signs against 46 in the table above, so the two start to use double signs at
// 48 and 47.
constexpr std::array<std::string_view, 47> kHiraganaIroha = {
    "い", "ろ", "は", "に", "ほ", "へ", "と", "ち", "り", "ぬ", "る", "を", "わ", "か", "よ", "た",
    "れ", "そ", "つ", "ね", "な", "ら", "む", "う", "ゐ", "の", "お", "く", "や", "ま", "け", "ふ",
    "こ", "え", "て", "あ", "さ", "き", "ゆ", "め", "み", "し", "ゑ", "ひ", "も", "せ", "す"};
constexpr std::array<std::string_view, 46> kKatakanaAiueo = {
    "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ", "タ",
    "チ", "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ",
    "ム", "メ", "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ヲ", "ン"};
constexpr std::array<std::string_view, 47> kKatakanaIroha = {
    "イ", "ロ", "ハ", "ニ", "ホ", "ヘ", "ト", "チ", "リ", "ヌ", "ル", "ヲ", "ワ", "カ", "ヨ", "タ",
    "レ", "ソ", "ツ", "ネ", "ナ", "ラ", "ム", "ウ", "ヰ", "ノ", "オ", "ク", "ヤ", "マ", "ケ", "フ",
    "コ", "エ", "テ", "ア", "サ", "キ", "ユ", "メ", "ミ", "シ", "ヱ", "ヒ", "モ", "セ", "ス"};
constexpr std::array<std::string_view, 14> kKoreanJamo = {"ㄱ", "ㄴ", "ㄷ", "ㄹ", "ㅁ", "ㅂ", "ㅅ",
                                                          "ㅇ", "ㅈ", "ㅊ", "ㅋ", "ㅌ", "ㅍ", "ㅎ"};
constexpr std::array<std::string_view, 14> kKoreanSyllables = {
    "가", "나", "다", "라", "마", "바", "사", "아", "자", "차", "카", "타", "파", "하"};
constexpr std::array<std::string_view, 32> kBengaliLetters = {
    "ক", "খ", "গ", "ঘ", "ঙ", "চ", "ছ", "জ", "ঝ", "ঞ", "ট", "ঠ", "ড", "ঢ", "ণ", "ত",
    "থ", "দ", "ধ", "ন", "প", "ফ", "ব", "ভ", "ম", "য", "র", "ল", "শ", "ষ", "স", "হ"};
// Indexed by the number itself, zero included; the last entry is 50, and 51 is written in decimal
// digits.
constexpr std::array<std::string_view, 51> kCircled = {
    "⓪",  "①",  "②",  "③",  "④",  "⑤",  "⑥",  "⑦",  "⑧",  "⑨",  "⑩",  "⑪",  "⑫",
    "⑬",  "⑭",  "⑮",  "⑯",  "⑰",  "⑱",  "⑲",  "⑳",  "㉑", "㉒", "㉓", "㉔", "㉕",
    "㉖", "㉗", "㉘", "㉙", "㉚", "㉛", "㉜", "㉝", "㉞", "㉟", "㊱", "㊲", "㊳",
    "㊴", "㊵", "㊶", "㊷", "㊸", "㊹", "㊺", "㊻", "㊼", "㊽", "㊾", "㊿"};
// The entry for 0 is a plain digit that keeps the index equal to the number.
constexpr std::array<std::string_view, 11> kDoubleCircled = {"0", "⓵", "⓶", "⓷", "⓸", "⓹",
                                                             "⓺", "⓻", "⓼", "⓽", "⓾"};
constexpr std::array<std::string_view, 6> kSymbolCycle = {"*", "†", "‡", "§", "¶", "‖"};

// U+0305 COMBINING OVERLINE follows the letter it marks.
constexpr std::array<AdditiveSign, 21> kLowerRoman = {{
    {"m\u0305", 1000000},
    {"d\u0305", 500000},
    {"c\u0305", 100000},
    {"l\u0305", 50000},
    {"x\u0305", 10000},
    {"v\u0305", 5000},
    {"i\u0305v\u0305", 4000},
    {"m", 1000},
    {"cm", 900},
    {"d", 500},
    {"cd", 400},
    {"c", 100},
    {"xc", 90},
    {"l", 50},
    {"xl", 40},
    {"x", 10},
    {"ix", 9},
    {"v", 5},
    {"iv", 4},
    {"i", 1},
    {"n", 0},
}};
// Weights must fall from top to bottom because format_additive takes signs greedily. Pairs such as
// "CM" and "IV" are entries of their own, which is how 9 becomes "IX" and not "VIIII". The zero
// sign has to be the last entry.
constexpr std::array<AdditiveSign, 21> kUpperRoman = {{
    {"M\u0305", 1000000},
    {"D\u0305", 500000},
    {"C\u0305", 100000},
    {"L\u0305", 50000},
    {"X\u0305", 10000},
    {"V\u0305", 5000},
    {"I\u0305V\u0305", 4000},
    {"M", 1000},
    {"CM", 900},
    {"D", 500},
    {"CD", 400},
    {"C", 100},
    {"XC", 90},
    {"L", 50},
    {"XL", 40},
    {"X", 10},
    {"IX", 9},
    {"V", 5},
    {"IV", 4},
    {"I", 1},
    {"N", 0},
}};
// U+0375 GREEK LOWER NUMERAL SIGN precedes the letter; U+1018A is the zero.
constexpr std::array<AdditiveSign, 37> kLowerGreek = {{
    {"\u0375θ", 9000}, {"\u0375η", 8000}, {"\u0375ζ", 7000}, {"\u0375ϛ", 6000}, {"\u0375ε", 5000},
    {"\u0375δ", 4000}, {"\u0375γ", 3000}, {"\u0375β", 2000}, {"\u0375α", 1000}, {"ϡ", 900},
    {"ω", 800},        {"ψ", 700},        {"χ", 600},        {"φ", 500},        {"υ", 400},
    {"τ", 300},        {"σ", 200},        {"ρ", 100},        {"ϟ", 90},         {"π", 80},
    {"ο", 70},         {"ξ", 60},         {"ν", 50},         {"μ", 40},         {"λ", 30},
    {"κ", 20},         {"ι", 10},         {"θ", 9},          {"η", 8},          {"ζ", 7},
    {"ϛ", 6},          {"ε", 5},          {"δ", 4},          {"γ", 3},          {"β", 2},
    {"α", 1},          {"\U0001018A", 0},
}};
constexpr std::array<AdditiveSign, 37> kUpperGreek = {{
    {"\u0375Θ", 9000}, {"\u0375Η", 8000}, {"\u0375Ζ", 7000}, {"\u0375Ϛ", 6000}, {"\u0375Ε", 5000},
    {"\u0375Δ", 4000}, {"\u0375Γ", 3000}, {"\u0375Β", 2000}, {"\u0375Α", 1000}, {"Ϡ", 900},
    {"Ω", 800},        {"Ψ", 700},        {"Χ", 600},        {"Φ", 500},        {"Υ", 400},
    {"Τ", 300},        {"Σ", 200},        {"Ρ", 100},        {"Ϟ", 90},         {"Π", 80},
    {"Ο", 70},         {"Ξ", 60},         {"Ν", 50},         {"Μ", 40},         {"Λ", 30},
    {"Κ", 20},         {"Ι", 10},         {"Θ", 9},          {"Η", 8},          {"Ζ", 7},
    {"Ϛ", 6},          {"Ε", 5},          {"Δ", 4},          {"Γ", 3},          {"Β", 2},
    {"Α", 1},          {"\U0001018A", 0},
}};
// The numbers 15 to 19 have their own entries ahead of 10. Without the ones for 15 and 16, the
// greedy walk would write them as 10 and 5, and as 10 and 6.
constexpr std::array<AdditiveSign, 28> kHebrew = {{
    {"ת", 400}, {"ש", 300}, {"ר", 200}, {"ק", 100}, {"צ", 90}, {"פ", 80},  {"ע", 70},
    {"ס", 60},  {"נ", 50},  {"מ", 40},  {"ל", 30},  {"כ", 20}, {"יט", 19}, {"יח", 18},
    {"יז", 17}, {"טז", 16}, {"טו", 15}, {"י", 10},  {"ט", 9},  {"ח", 8},   {"ז", 7},
    {"ו", 6},   {"ה", 5},   {"ד", 4},   {"ג", 3},   {"ב", 2},  {"א", 1},   {"-", 0},
}};

// The byte length of the UTF-8 sequence that starts with `lead`.
std::size_t sequence_length(unsigned char lead) {
    // The high bits of the lead byte give the length; for instance 0xE2 has the form 1110xxxx and
    // starts three bytes.
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;  // a stray continuation byte stands alone
}

// Relies on the position in the table being the value of the enum, so a new symbol must be added
// at the same place in both.
std::optional<CountingSymbol> symbol_of_character(std::string_view character) {
    for (std::size_t i = 0; i < kSymbolCharacters.size(); ++i)
        if (kSymbolCharacters[i] == character) return static_cast<CountingSymbol>(i);
    return std::nullopt;
}

std::string plain_decimal(uint64_t number) {
    return format_decimal(kArabicDigits, number);
}

void append_repeated(std::string& out, std::string_view text, uint64_t count) {
    // Both callers limit count to kMaxRepeats first, which keeps this product small.
    out.reserve(out.size() + text.size() * count);
    for (uint64_t i = 0; i < count; ++i) out += text;
}

std::string format_symbol_cycle(uint64_t number) {
    // The cycle has no sign for zero, and number - 1 below would wrap around.
    if (number == 0) return "-";
    // Each full pass through the six signs adds one repetition: 1 to 6 give a single sign, 7 gives
    // "**" and 8 gives "††". The limit is reached at 6000, so 6001 is written in digits.
    const uint64_t count = (number - 1) / kSymbolCycle.size() + 1;
    if (count > kMaxRepeats) return plain_decimal(number);
    std::string out;
    append_repeated(out, kSymbolCycle[(number - 1) % kSymbolCycle.size()], count);
    return out;
}

// Numbers that fit a signed 64-bit integer stay integers. From 2^63 on they become doubles, which
// can round them, because the cast to int64_t could not hold them.
Value count_value(uint64_t number) {
    if (number < (uint64_t{1} << 63)) return Value(static_cast<int64_t>(number));
    return Value(static_cast<double>(number));
}

}  // namespace

// --- Parsing and applying ------------------------------------------------------

MessageResult<NumberingPattern> parse_numbering_pattern(std::string_view text) {
    // Scans character by character. Literal text collects between consumed and at until a counting
    // symbol closes it off as the prefix of a new piece. For "(1.a)" this gives the pieces "("
    // with 1 and "." with a, and the suffix ")".
    SharedVector<NumberingPiece> pieces;
    std::size_t consumed = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // The length is cut to what is left, so a sequence broken off at the end of the text does
        // not push at past it.
        std::size_t length =
            std::min(sequence_length(static_cast<unsigned char>(text[at])), text.size() - at);
        // Symbols are recognised wherever they occur, even within a word: "Fig" becomes the prefix
        // "F", the symbol i and the suffix "g".
        if (std::optional<CountingSymbol> symbol = symbol_of_character(text.substr(at, length))) {
            pieces.push_back(
                NumberingPiece{SharedString(text.substr(consumed, at - consumed)), *symbol});
            consumed = at + length;
        }
        at += length;
    }
    // Text without a counting symbol is an error, and so is empty text. A parsed pattern thus has
    // at least one piece.
    if (pieces.empty()) return std::unexpected(SharedString("invalid numbering pattern"));
    return NumberingPattern{std::move(pieces), SharedString(text.substr(consumed)), false};
}

// Pairs pieces and numbers from the left. Spare pieces are ignored, so "1.a" with {3} gives "3",
// and with no numbers just the suffix remains.
std::string apply_numbering_pattern(const NumberingPattern& pattern,
                                    std::span<const uint64_t> numbers) {
    std::string out;
    const std::size_t paired = std::min(pattern.pieces.size(), numbers.size());
    for (std::size_t i = 0; i < paired; ++i) {
        const NumberingPiece& piece = pattern.pieces[i];
        // Trimming drops the prefix of the first piece and the suffix at the end; prefixes in
        // between separate numbers and stay.
        if (i != 0 || !pattern.trimmed) out += piece.prefix.view();
        out += format_counting_symbol(piece.symbol, numbers[i]);
    }
    // Surplus numbers reuse the symbol of the last piece.
    if (numbers.size() > pattern.pieces.size() && !pattern.pieces.empty()) {
        const NumberingPiece& last = pattern.pieces[pattern.pieces.size() - 1];
        // The last prefix separates the surplus numbers, or the suffix if that prefix is empty.
        // For "1." with {1, 2, 3} the joint is ".", which gives "1.2.3" and then the closing
        // suffix, so "1.2.3.".
        const std::string_view joint =
            last.prefix.view().empty() ? pattern.suffix.view() : last.prefix.view();
        for (std::size_t i = pattern.pieces.size(); i < numbers.size(); ++i) {
            out += joint;
            out += format_counting_symbol(last.symbol, numbers[i]);
        }
    }
    if (!pattern.trimmed) out += pattern.suffix.view();
    return out;
}

// Formats a single number as it would look at one nesting level, with the outer prefix and suffix
// around it. With "(1.a)", level 1 and number 3 the result is "(c)"; the "." between the levels is
// left out, and the trimmed flag is not consulted.
std::string apply_numbering_pattern_at_level(const NumberingPattern& pattern, std::size_t level,
                                             uint64_t number) {
    if (pattern.pieces.empty()) return std::string(pattern.suffix.view());
    // Levels deeper than the pattern use its last piece. The subtraction relies on the check for
    // an empty pattern above.
    const std::size_t index = std::min(level, pattern.pieces.size() - 1);
    std::string out(pattern.pieces[0].prefix.view());
    out += format_counting_symbol(pattern.pieces[index].symbol, number);
    out += pattern.suffix.view();
    return out;
}

// --- Counting systems ----------------------------------------------------------

std::string_view counting_symbol_character(CountingSymbol symbol) {
    return kSymbolCharacters[static_cast<std::size_t>(symbol)];
}

// Digits come out lowest first and are reversed at the end. They are kept as views because a digit
// can take several bytes, so reversing the finished string would scramble them.
std::string format_decimal(std::span<const std::string_view, 10> digits, uint64_t number) {
    // The loop would produce an empty string for zero.
    if (number == 0) return std::string(digits[0]);
    std::vector<std::string_view> reversed;
    while (number != 0) {
        reversed.push_back(digits[number % 10]);
        number /= 10;
    }
    std::string out;
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) out += *it;
    return out;
}

// Counts like spreadsheet columns: after the last letter come pairs, with no letter for zero.
// Hence zero, which cannot be written, gives "-".
std::string format_alphabetic(std::span<const std::string_view> symbols, uint64_t number) {
    if (number == 0 || symbols.empty()) return "-";
    const uint64_t k = symbols.size();
    std::vector<std::string_view> reversed;
    while (number != 0) {
        // Shifts the digits from 1..k to the indices 0..k-1. With 26 letters, 28 becomes 27,
        // giving index 1 ("b") and quotient 1; that becomes 0 and gives "a", so the result is
        // "ab". Without the step 26 would index "a".
        --number;
        reversed.push_back(symbols[number % k]);
        number /= k;
    }
    std::string out;
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) out += *it;
    return out;
}

// Takes the largest weight that fits, as often as it fits, and goes on with the remainder. With
// the lower roman table 1994 splits into 1000, 900, 90 and 4 and becomes "mcmxciv".
std::string format_additive(std::span<const AdditiveSign> table, uint64_t number) {
    if (number == 0) {
        // The zero sign is looked for in the last entry only; a table without one gets a plain
        // "0".
        if (!table.empty() && table.back().weight == 0) return std::string(table.back().text);
        return "0";
    }
    // A number that would repeat one sign without bound is written in digits.
    uint64_t remaining = number;
    // A dry run of the loop below without building text, so that the choice of digits is made
    // before anything is written. Both loops must walk the table in the same way.
    for (const AdditiveSign& sign : table) {
        if (sign.weight == 0 || sign.weight > remaining) continue;
        // The whole number is written in digits, not just the rest. In roman numerals 1001000000
        // would need the sign for a million 1001 times and is the first to be written so.
        if (remaining / sign.weight > kMaxRepeats) return plain_decimal(number);
        remaining %= sign.weight;
        if (remaining == 0) break;
    }
    std::string out;
    remaining = number;
    for (const AdditiveSign& sign : table) {
        // Skipping zero weights also keeps the division below from dividing by zero.
        if (sign.weight == 0 || sign.weight > remaining) continue;
        append_repeated(out, sign.text, remaining / sign.weight);
        remaining %= sign.weight;
        if (remaining == 0) break;
    }
    return out;
}

// The sign is looked up by the number itself, and numbers beyond the table are written in decimal
// digits.
std::string format_fixed(std::span<const std::string_view> signs, uint64_t number) {
    if (number < signs.size()) return std::string(signs[number]);
    return plain_decimal(number);
}

// Writes each group of four digits with the units for tens, hundreds and thousands, then adds the
// unit of the group. A run of zeros between non-zero digits shrinks to one zero sign, and trailing
// zeros are not written.
std::string format_chinese_numeral(uint64_t number, bool upper) {
    static constexpr std::array<std::string_view, 10> kLowerDigits = {"零", "一", "二", "三", "四",
                                                                      "五", "六", "七", "八", "九"};
    static constexpr std::array<std::string_view, 10> kUpperDigits = {"零", "壹", "贰", "叁", "肆",
                                                                      "伍", "陆", "柒", "捌", "玖"};
    static constexpr std::array<std::string_view, 4> kLowerUnits = {"", "十", "百", "千"};
    static constexpr std::array<std::string_view, 4> kUpperUnits = {"", "拾", "佰", "仟"};
    static constexpr std::array<std::string_view, 5> kGroupUnits = {"", "万", "亿", "兆", "京"};
    constexpr std::string_view kZero = "零";
    // Zero has no groups, so the loops below would return an empty string.
    if (number == 0) return std::string(kZero);
    const auto& digit_signs = upper ? kUpperDigits : kLowerDigits;
    const auto& units = upper ? kUpperUnits : kLowerUnits;

    // Groups of four digits from the right; u64 needs at most five.
    std::array<uint64_t, 5> groups{};
    // Ends as the number of groups in use; the highest of them is never zero.
    std::size_t count = 0;
    for (uint64_t rest = number; rest != 0; rest /= 10000) groups[count++] = rest % 10000;

    std::string out;
    for (std::size_t j = count; j-- > 0;) {
        const uint64_t value = groups[j];
        // An empty group gets neither digits nor unit. The zero sign that marks the gap was
        // already written by the group above it.
        if (value == 0) continue;
        // Is there a digit above this group?
        const bool leading = j + 1 == count;
        std::array<uint64_t, 4> digits = {value % 10, value / 10 % 10, value / 100 % 10,
                                          value / 1000};
        for (std::size_t d = 4; d-- > 0;) {
            if (digits[d] == 0) continue;
            // A leading ten drops its one: 12 is "十二" and 100000 is "十万". Further inside the
            // number the one stays, as in 112, "一百一十二".
            if (d == 1 && digits[d] == 1 && value < 100 && leading) {
                out += units[1];
            } else {
                out += digit_signs[digits[d]];
                out += units[d];
            }
            // The zero sign is written once, after the digit that stands before the gap, and only
            // if a lower digit follows. So 1001 gives "一千零一", while 1000 gives "一千". The hundreds
            // digit is the lowest one that can have such a gap after it.
            if (d >= 2 && digits[d - 1] == 0) {
                bool lower_nonzero = false;
                for (std::size_t e = 0; e + 1 < d; ++e) lower_nonzero |= digits[e] != 0;
                if (lower_nonzero) out += kZero;
            }
        }
        out += kGroupUnits[j];
        // The same rule between groups: a next group below 1000 starts with a zero digit, so 20010
        // gives "二万零一十". For 100000001 the middle group is empty, and the test over all lower
        // groups still finds the 1, which gives "一亿零一".
        if (j > 0 && groups[j - 1] < 1000) {
            bool lower_nonzero = false;
            for (std::size_t e = 0; e < j; ++e) lower_nonzero |= groups[e] != 0;
            if (lower_nonzero) out += kZero;
        }
    }
    return out;
}

// There is no default label, so a compiler can warn when a new symbol lacks a case.
std::string format_counting_symbol(CountingSymbol symbol, uint64_t number) {
    switch (symbol) {
        case CountingSymbol::arabic:
            return format_decimal(kArabicDigits, number);
        case CountingSymbol::lower_latin:
            return format_alphabetic(kLowerLatin, number);
        case CountingSymbol::upper_latin:
            return format_alphabetic(kUpperLatin, number);
        case CountingSymbol::lower_roman:
            return format_additive(kLowerRoman, number);
        case CountingSymbol::upper_roman:
            return format_additive(kUpperRoman, number);
        case CountingSymbol::lower_greek:
            return format_additive(kLowerGreek, number);
        case CountingSymbol::upper_greek:
            return format_additive(kUpperGreek, number);
        case CountingSymbol::symbol:
            return format_symbol_cycle(number);
        case CountingSymbol::hebrew:
            return format_additive(kHebrew, number);
        case CountingSymbol::lower_simplified_chinese:
            return format_chinese_numeral(number, false);
        case CountingSymbol::upper_simplified_chinese:
            return format_chinese_numeral(number, true);
        case CountingSymbol::hiragana_aiueo:
            return format_alphabetic(kHiraganaAiueo, number);
        case CountingSymbol::hiragana_iroha:
            return format_alphabetic(kHiraganaIroha, number);
        case CountingSymbol::katakana_aiueo:
            return format_alphabetic(kKatakanaAiueo, number);
        case CountingSymbol::katakana_iroha:
            return format_alphabetic(kKatakanaIroha, number);
        case CountingSymbol::korean_jamo:
            return format_alphabetic(kKoreanJamo, number);
        case CountingSymbol::korean_syllable:
            return format_alphabetic(kKoreanSyllables, number);
        case CountingSymbol::eastern_arabic:
            return format_decimal(kEasternArabicDigits, number);
        case CountingSymbol::eastern_arabic_persian:
            return format_decimal(kPersianDigits, number);
        case CountingSymbol::devanagari_number:
            return format_decimal(kDevanagariDigits, number);
        case CountingSymbol::bengali_number:
            return format_decimal(kBengaliDigits, number);
        case CountingSymbol::bengali_letter:
            return format_alphabetic(kBengaliLetters, number);
        case CountingSymbol::circled_number:
            return format_fixed(kCircled, number);
        case CountingSymbol::double_circled_number:
            return format_fixed(kDoubleCircled, number);
    }
    // Reached only with a value that is none of the listed symbols.
    throw InternalError("unknown counting symbol");
}

// --- Numberings as values ------------------------------------------------------

DiagResult<Value> apply_numbering(const NumberingSpec& numbering, PassContext& engine,
                                  const Context& context, std::span<const uint64_t> numbers) {
    // A pattern gives a string; a function may return any value, which is passed on unchanged.
    if (const auto* pattern = std::get_if<NumberingPattern>(&numbering.form))
        return Value(SharedString(apply_numbering_pattern(*pattern, numbers)));
    const Function& function = std::get<Function>(numbering.form);
    // The numbers have no place in the source of their own, so the span of the function stands in
    // for them in the call.
    const NodeSpan span = function.span;
    auto items = SharedVector<ArgumentItem>::with_capacity(numbers.size());
    for (uint64_t number : numbers)
        items.push_back(ArgumentItem{std::nullopt, count_value(number), span, span});
    return call_function(function, engine, context, Arguments::from_items(span, std::move(items)));
}

// Text is parsed as a pattern, with a parse error turned into the hinted form. Functions and types
// go through cast_to_function.
HintedMessageResult<NumberingSpec> cast_to_numbering(Value value) {
    if (value.is<SharedString>() || value.is<Symbol>()) {
        SharedString text = QTRY(cast_value_to_str(std::move(value)));
        MessageResult<NumberingPattern> pattern = parse_numbering_pattern(text.view());
        if (!pattern) return std::unexpected(hinted_message_from_text(std::move(pattern).error()));
        return NumberingSpec{std::move(*pattern)};
    }
    if (value.is<Function>() || value.is<Type>())
        return NumberingSpec{QTRY(cast_to_function(std::move(value)))};
    return std::unexpected(describe_cast_error(
        union_of_accepted_inputs(AcceptedInput::of_type(NativeTypeId::str),
                                 AcceptedInput::of_type(NativeTypeId::function)),
        value));
}

HintedMessageResult<std::optional<NumberingSpec>> cast_optional_numbering(Value value) {
    if (value.is<NoneValue>()) return std::optional<NumberingSpec>();
    // Repeats the type check of cast_to_numbering so that the error for a wrong type also lists
    // none as accepted. A kind of value added there has to be added here as well.
    if (!value.is<SharedString>() && !value.is<Symbol>() && !value.is<Function>() &&
        !value.is<Type>())
        return std::unexpected(describe_cast_error(
            accepted_types({NativeTypeId::str, NativeTypeId::function, NativeTypeId::none}),
            value));
    return std::optional<NumberingSpec>(QTRY(cast_to_numbering(std::move(value))));
}

// Rebuilds the pattern text from prefixes, symbols and suffix, the reverse of parsing. The trimmed
// flag has no place in the text, so parsing the result gives an untrimmed pattern.
Value numbering_pattern_to_value(const NumberingPattern& pattern) {
    std::string text;
    for (const NumberingPiece& piece : pattern.pieces) {
        text += piece.prefix.view();
        text += counting_symbol_character(piece.symbol);
    }
    text += pattern.suffix.view();
    return Value(SharedString(text));
}

Value numbering_to_value(const NumberingSpec& numbering) {
    if (const auto* function = std::get_if<Function>(&numbering.form)) return Value(*function);
    return numbering_pattern_to_value(std::get<NumberingPattern>(numbering.form));
}

bool numbering_pieces_equal(const NumberingPiece& left, const NumberingPiece& right) {
    return left.symbol == right.symbol && left.prefix.view() == right.prefix.view();
}

bool numbering_patterns_equal(const NumberingPattern& left, const NumberingPattern& right) {
    // Comparing the sizes first keeps the loop within the pieces of both sides. Patterns that
    // differ only in trimming are unequal, because they produce different text.
    if (left.trimmed != right.trimmed || left.pieces.size() != right.pieces.size()) return false;
    for (std::size_t i = 0; i < left.pieces.size(); ++i)
        if (!numbering_pieces_equal(left.pieces[i], right.pieces[i])) return false;
    return left.suffix.view() == right.suffix.view();
}

bool numberings_equal(const NumberingSpec& left, const NumberingSpec& right) {
    // Ensures that both sides hold the same alternative before std::get reads the right one.
    if (left.form.index() != right.form.index()) return false;
    if (const auto* pattern = std::get_if<NumberingPattern>(&left.form))
        return numbering_patterns_equal(*pattern, std::get<NumberingPattern>(right.form));
    return functions_equal(std::get<Function>(left.form), std::get<Function>(right.form));
}

// --- The function `numbering` ----------------------------------------------------

namespace {

struct NumberingCast {
    using Output = NumberingSpec;
    // Has to accept the same kinds of value as cast_to_numbering, which does the actual
    // conversion.
    static bool can_cast(const Value& value) {
        return value.is<SharedString>() || value.is<Symbol>() || value.is<Function>() ||
               value.is<Type>();
    }
    static HintedMessageResult<NumberingSpec> cast_from_value(Value value) {
        return cast_to_numbering(std::move(value));
    }
};

DiagResult<Value> numbering_entry(PassContext& engine, const Context& context, Arguments& args) {
    // The numbering must be taken first, because the next line claims all remaining positional
    // arguments as numbers.
    NumberingSpec numbering = QTRY(expect_positional<NumberingCast>(args, "numbering"));
    std::vector<uint64_t> numbers = QTRY(take_all_positional<Castable<uint64_t>>(args));
    // Runs after everything wanted has been taken, so what is left over can be reported. It
    // consumes args, which must not be read afterwards.
    QTRY(finish_arguments(std::move(args)));
    return apply_numbering(numbering, engine, context, numbers);
}

const std::vector<ParameterInfo>& numbering_params() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::vector<ParameterInfo> params{
        ParameterInfo{
            .name = "numbering",
            .docs = "Defines how the numbering works.",
            .input = union_of_accepted_inputs(AcceptedInput::of_type(NativeTypeId::str),
                                              AcceptedInput::of_type(NativeTypeId::function)),
            .positional = true,
            .required = true},
        ParameterInfo{.name = "numbers",
                      .docs = "The numbers to apply the numbering to. Must be non-negative.",
                      .input = AcceptedInput::of_type(NativeTypeId::int_),
                      .positional = true,
                      .variadic = true},
    };
    return params;
}

// The parameters are given as a function pointer and not as a list, which lets the record be
// constexpr although the vector is built at run time.
constexpr NativeFuncRecord numbering_func{
    .name = "numbering",
    .title = "Numbering",
    .docs = "Applies a numbering to a sequence of numbers.",
    .call = &numbering_entry,
    .params = &numbering_params,
    .returns = &returns_any,
};

}  // namespace

const NativeFuncRecord& numbering_record() {
    return numbering_func;
}

}  // namespace quorel
