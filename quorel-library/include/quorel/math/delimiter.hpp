#pragma once
// The delimiters around a matrix, a vector or a case distinction.
#include <optional>
#include <string>

#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// One character, or no delimiter on that side.
using Delimiter = std::optional<char32_t>;

struct DelimiterPair {
    Delimiter open;
    Delimiter close;
    friend bool operator==(const DelimiterPair&, const DelimiterPair&) = default;
};

// none, or a one-character symbol or string of the class opening, closing or
// fence.
HintedMessageResult<Delimiter> cast_delimiter(const Value& value);
// An array of exactly two delimiters, or one delimiter with its partner
// inferred by `matching_delimiter`.
HintedMessageResult<DelimiterPair> cast_delimiter_pair(const Value& value);
// The right partner of a left delimiter: brackets and braces fixed, else
// the next character of an opening one, the previous of a closing one and
// the same for a fence. Nothing where that is no character.
Delimiter matching_delimiter(Delimiter open);

// An array of two items, each none or a one-character string.
Value delimiter_pair_into_value(const DelimiterPair& pair);
void debug_delimiter_pair(std::string& out, const DelimiterPair& pair);

}  // namespace quorel
