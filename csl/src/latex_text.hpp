#pragma once
// Field text of BibLaTeX sources: braces and accent commands to plain text,
// and the splitting of name lists and names.

#include <string>
#include <string_view>
#include <vector>

#include "csl/entry.hpp"

namespace csl::detail {

// The text of a field value with its braces removed, accent and symbol
// commands turned into characters, `~` into a no-break space and `--`/`---`
// into dashes. Math between dollars is kept with its dollars.
// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t c);

std::string latex_to_text(std::string_view raw);

// The same with the formatting kept as rich-text tags: \emph and \textit as
// <i>, \textbf as <b>, \textsc as <sc>, \textsuperscript as <sup>,
// \textsubscript as <sub>, and other braced groups as no-case spans.
std::string latex_to_rich_text(std::string_view raw);

// Splits a list of names at " and " outside braces; "others" is dropped.
std::vector<std::string> split_name_list(std::string_view raw, bool* has_others = nullptr);

// One name in any of the forms "First von Last", "von Last, First" and
// "von Last, Jr, First"; a name wholly in braces is a literal.
Name parse_latex_name(std::string_view raw);

}  // namespace csl::detail
