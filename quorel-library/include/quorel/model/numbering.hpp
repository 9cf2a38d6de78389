#pragma once
// Numbering patterns: parsing, formatting in every numeral system, applying
// a numbering to a list of numbers, the cast from values and the language
// function `numbering`.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// "invalid numbering pattern" when the text holds no counting symbol.
MessageResult<NumberingPattern> parse_numbering_pattern(std::string_view text);

std::string apply_numbering_pattern(const NumberingPattern& pattern,
                                    std::span<const uint64_t> numbers);
// One level of a numbered list: the first prefix, `number` in the symbol of
// the piece at `level` (the last piece past the end), then the suffix.
std::string apply_numbering_pattern_at_level(const NumberingPattern& pattern, std::size_t level,
                                             uint64_t number);

// The character that selects `symbol` in a pattern.
std::string_view counting_symbol_character(CountingSymbol symbol);
std::string format_counting_symbol(CountingSymbol symbol, uint64_t number);
std::string format_decimal(std::span<const std::string_view, 10> digits, uint64_t number);
std::string format_alphabetic(std::span<const std::string_view> symbols, uint64_t number);
struct AdditiveSign {
    std::string_view text;
    uint64_t weight;
};
std::string format_additive(std::span<const AdditiveSign> table, uint64_t number);
std::string format_fixed(std::span<const std::string_view> signs, uint64_t number);
// Chinese numerals with the lower ("一十百千") or upper ("壹拾佰仟") digits.
std::string format_chinese_numeral(uint64_t number, bool upper);

// A pattern gives its text as a `str`; a function is called with one count
// per number, with the caller's context.
DiagResult<Value> apply_numbering(const NumberingSpec& numbering, PassContext& engine,
                                  const Context& context, std::span<const uint64_t> numbers);

// A string or symbol is parsed as a pattern; a function or type is the
// function form; anything else: "expected string or function, found …".
HintedMessageResult<NumberingSpec> cast_to_numbering(Value value);
// none, or the above; anything else: "expected string, function, or none, …".
HintedMessageResult<std::optional<NumberingSpec>> cast_optional_numbering(Value value);
// The pattern written back; the trimmed flag is not represented.
Value numbering_pattern_to_value(const NumberingPattern& pattern);
// A numbering read back as a value: the pattern's text, or the function.
Value numbering_to_value(const NumberingSpec& numbering);

bool numbering_pieces_equal(const NumberingPiece& left, const NumberingPiece& right);
bool numbering_patterns_equal(const NumberingPattern& left, const NumberingPattern& right);
bool numberings_equal(const NumberingSpec& left, const NumberingSpec& right);

// The language function `numbering`.
const NativeFuncRecord& numbering_record();

}  // namespace quorel
