#pragma once
// The shapes of enumerations in messages and of parenthesised printed lists.
#include <span>
#include <string>
#include <string_view>

#include "quorel/utils/shared_string.hpp"

namespace quorel {

// "a", "a or b", "a, b, or c" (a comma before the conjunction).
std::string join_with_conjunction(std::span<const SharedString> parts,
                                  std::string_view conjunction);

// "(a, b)" up to 50 bytes of parts and separators; wider, one trimmed part per
// line, each followed by a comma and indented two spaces. The trailing comma
// (for a one-item array) only applies to the one-line form.
std::string pretty_list_repr(std::span<const SharedString> parts, bool trailing_comma);

// The parenthesised list of a custom symbol's variants, each already printed.
std::string symbol_variant_list_repr(std::span<const SharedString> variant_reprs);

}  // namespace quorel
