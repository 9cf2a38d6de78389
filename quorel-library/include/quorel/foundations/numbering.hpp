#pragma once
// How counters are written: a pattern of prefixes and counting symbols with
// a suffix, or a function called with the numbers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "quorel/foundations/value.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

// Numeral systems in their declaration order (the order is the hashed index).
enum class CountingSymbol : uint8_t {
    arabic,
    lower_latin,
    upper_latin,
    lower_roman,
    upper_roman,
    lower_greek,
    upper_greek,
    symbol,
    hebrew,
    lower_simplified_chinese,
    upper_simplified_chinese,
    hiragana_aiueo,
    hiragana_iroha,
    katakana_aiueo,
    katakana_iroha,
    korean_jamo,
    korean_syllable,
    eastern_arabic,
    eastern_arabic_persian,
    devanagari_number,
    bengali_number,
    bengali_letter,
    circled_number,
    double_circled_number,
};

struct NumberingPiece {
    SharedString prefix;
    CountingSymbol symbol = CountingSymbol::arabic;
};

struct NumberingPattern {
    SharedVector<NumberingPiece> pieces;  // never empty once parsed
    SharedString suffix;
    bool trimmed = false;
};

struct NumberingSpec {
    std::variant<NumberingPattern, Function> form;  // index: 0 pattern, 1 function
};

// The compiler's own texts: "LowerRoman"; "NumberingPattern { pieces:
// [(\"\", Arabic), (\".\", Arabic)], suffix: \"\", trimmed: false }";
// "Pattern(…)" or "Func(name)".
std::string_view counting_symbol_debug_name(CountingSymbol symbol);
std::string numbering_pattern_debug(const NumberingPattern& pattern);
std::string numbering_spec_debug(const NumberingSpec& spec);

// Each piece's prefix and counting symbol; the caller feeds the count.
void hash_string_tag_pairs(std::span<const NumberingPiece> pieces, Hasher128& hasher);
// A fresh hash of an optional numbering, by which references, outlines and
// queries key their lookups.
Hash128 hash128_optional_numbering(const std::optional<NumberingSpec>& numbering);

}  // namespace quorel
