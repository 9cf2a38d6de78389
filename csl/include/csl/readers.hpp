#pragma once
// Readers of bibliography files: BibLaTeX and the YAML bibliography format.
//
// The YAML format is a mapping from citation key to entry. An entry is a
// mapping of fields (names are case-insensitive):
//
//   key:
//     type: article          # article, book, chapter, thesis, report, web,
//                            # proceedings, conference, misc, … (default misc)
//     title: The title
//     author: ["Doe, Jane", "Roe, R."]   # or one name; a name is "Family, Given"
//                            # or a mapping {family, given, prefix, suffix, literal}
//     editor: …              # also translator, director, …
//     date: 2020-05-17       # YYYY, YYYY-MM, YYYY-MM-DD, or an integer year
//     publisher: Name        # or {name, location}
//     location: City
//     volume: 3              # also issue, edition, page-range, page-total, …
//     url: https://…         # or {value, date} (the date it was accessed)
//     serial-number: {doi: …, isbn: …, issn: …}   # or doi:/isbn:/issn: directly
//     parent: {type: periodical, title: Journal, volume: 3, issue: 2}
//                            # the work this entry appears in (or a list)
//
// Both readers report failures with a message and, where known, a position.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csl/entry.hpp"

namespace csl {

// A failure of the YAML reader: its text and, when known, the byte offset and
// the line and column (both counted from 1) where it happened.
struct YamlError {
    std::string message;
    std::optional<std::size_t> offset;
    std::optional<std::size_t> line;
    std::optional<std::size_t> column;
};

// One failure of the BibLaTeX reader, over the byte range [start, end).
struct BiblatexError {
    enum class Kind { Parse, Type };
    Kind kind = Kind::Parse;
    std::string message;
    std::size_t start = 0;
    std::size_t end = 0;
};

// `text` must be valid UTF-8 (the callers check it first).
std::expected<Library, YamlError> read_yaml_bibliography(std::string_view text);

// Text outside entries is ignored (as in any .bib file), so text without any
// entry reads as an empty library. A failure gives every error met, in order.
std::expected<Library, std::vector<BiblatexError>> read_biblatex(std::string_view text);

}  // namespace csl
