// The debug texts of numberings, for the compiler's own diagnostics.
#include "quorel/foundations/numbering.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel {

std::string_view counting_symbol_debug_name(CountingSymbol symbol) {
    // Indexed by the numeric value of the symbol, so the order must match the enumerators.
    static constexpr std::string_view names[] = {
        "Arabic",
        "LowerLatin",
        "UpperLatin",
        "LowerRoman",
        "UpperRoman",
        "LowerGreek",
        "UpperGreek",
        "Symbol",
        "Hebrew",
        "LowerSimplifiedChinese",
        "UpperSimplifiedChinese",
        "HiraganaAiueo",
        "HiraganaIroha",
        "KatakanaAiueo",
        "KatakanaIroha",
        "KoreanJamo",
        "KoreanSyllable",
        "EasternArabic",
        "EasternArabicPersian",
        "DevanagariNumber",
        "BengaliNumber",
        "BengaliLetter",
        "CircledNumber",
        "DoubleCircledNumber",
    };
    // Catches a symbol added at the end of the enumeration without a name, but not two names that
    // are swapped.
    static_assert(std::size(names) == std::size_t(CountingSymbol::double_circled_number) + 1);
    return names[static_cast<std::size_t>(symbol)];
}

std::string numbering_pattern_debug(const NumberingPattern& pattern) {
    std::string out = "NumberingPattern { pieces: [";
    // Each piece is written as its prefix and symbol name in parentheses. One Arabic piece yields
    // an opening bracket, one pair and the closing bracket; no pieces leave the brackets empty.
    for (std::size_t i = 0; i < pattern.pieces.size(); ++i) {
        if (i > 0) out += ", ";
        out += "(";
        // Goes through repr_string so that the prefix appears in its source notation instead of
        // raw.
        out += repr_string(pattern.pieces[i].prefix).view();
        out += ", ";
        out += counting_symbol_debug_name(pattern.pieces[i].symbol);
        out += ")";
    }
    out += "], suffix: ";
    out += repr_string(pattern.suffix).view();
    out += pattern.trimmed ? ", trimmed: true }" : ", trimmed: false }";
    return out;
}

std::string numbering_spec_debug(const NumberingSpec& spec) {
    // The form holds either a pattern or a function, so whatever is not a pattern is read as a
    // function.
    if (const auto* pattern = std::get_if<NumberingPattern>(&spec.form))
        return "Pattern(" + numbering_pattern_debug(*pattern) + ")";
    return "Func(" + debug_function(std::get<Function>(spec.form)) + ")";
}

}  // namespace quorel
