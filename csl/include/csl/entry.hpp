#pragma once
// One bibliography entry and an ordered library of them, in the terms of CSL
// variables: both readers (BibLaTeX and the YAML format) translate their own
// fields into these, and the engine reads nothing else.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace csl {

// A person or an organisation. An organisation (or any name that must not be
// split) has only `literal`.
struct Name {
    std::string family;
    std::string given;
    std::string non_dropping_particle;  // "van" in "van Gogh", kept with the family name; one
                                        // ending in a space or apostrophe is not spaced again
    std::string dropping_particle;      // "de" in "Jean de La Fontaine"
    std::string suffix;                 // "Jr."
    std::string literal;
    bool comma_suffix = false;  // a comma before the suffix in given-first order ("Doe, Jr.")

    bool operator==(const Name&) const = default;
};

// One point of a date; month, day and season are 0 when absent.
struct DateParts {
    int year = 0;
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int season = 0;  // 1..4 (spring, summer, autumn, winter)

    bool operator==(const DateParts&) const = default;
};

// A date or a date range. A date that could not be read as parts keeps its
// text in `literal` (and has year 0).
struct Date {
    DateParts start;
    std::optional<DateParts> end;
    bool circa = false;
    std::string literal;

    bool operator==(const Date&) const = default;
};

using VariableMap = std::map<std::string, std::string, std::less<>>;
using NameMap = std::map<std::string, std::vector<Name>, std::less<>>;
using DateMap = std::map<std::string, Date, std::less<>>;

struct Entry {
    std::string key;
    // A CSL item type: "article-journal", "book", "chapter", "paper-conference",
    // "report", "thesis", "webpage", "document", …
    std::string type = "document";
    // Standard and number variables by their CSL names ("title",
    // "container-title", "volume", "page", "DOI", "URL", "publisher", …).
    VariableMap variables;
    // Name variables ("author", "editor", "translator", …).
    NameMap names;
    // Date variables ("issued", "accessed", …).
    DateMap dates;

    const std::string* variable(std::string_view name) const;
    const std::vector<Name>* name_list(std::string_view name) const;
    const Date* date(std::string_view name) const;
};

// Entries in the order the reader met them. A reader does not reject repeated
// keys; the caller decides what a repeat means.
struct Library {
    std::vector<Entry> entries;
};

}  // namespace csl
