#pragma once
// From language values to font families: a name, a descriptor dictionary
// (`name`, optional `covers`), or an array of them.
#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/text/font/font_family.hpp"

namespace quorel {

// string, dictionary, array.
AcceptedInput font_list_input();
// string, dictionary.
AcceptedInput font_family_input();
// "latin-in-cjk", regex.
AcceptedInput coverage_selector_input();

HintedMessageResult<FontList> cast_font_list(const Value& value);
HintedMessageResult<FontFamily> cast_font_family(const Value& value);
HintedMessageResult<CoverageSelector> cast_coverage_selector(const Value& value);
// One item of the array form of `font`.
HintedMessageResult<FontFamily> font_family_of_item(const Value& item);

// Whether the pattern is one literal character, the dot, a Unicode or Perl
// class or one bracketed class: what can be applied to one character.
bool is_single_character_pattern(std::string_view pattern);

}  // namespace quorel
