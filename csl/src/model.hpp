#pragma once
// The parsed forms of styles and locales: the XML tree is kept and walked by
// the engine, with the parts it looks up often indexed once.

#include <pugixml.hpp>

#include <map>
#include <string>
#include <string_view>

#include "csl/locale.hpp"
#include "csl/style.hpp"

namespace csl::detail {

// One term of a locale: its forms ("long", "short", "verb", "symbol", …),
// each with a singular and a plural text.
struct TermForms {
    struct Text {
        std::string single;
        std::string multiple;
    };
    std::map<std::string, Text, std::less<>> forms;
    std::string gender;  // of a noun ("masculine"), for the ordinals that go with it
    std::string match;   // of an ordinal: "last-digit", "last-two-digits" or "whole-number"
};

// The terms, date formats and options of a locale (or of a style's own
// cs:locale overrides).
struct LocaleData {
    std::string lang;
    // Terms by name; gendered ordinals keep the name with a suffix "/feminine".
    std::map<std::string, TermForms, std::less<>> terms;
    // The "text" and "numeric" cs:date elements (owned by the document).
    pugi::xml_node date_text;
    pugi::xml_node date_numeric;
    bool punctuation_in_quote = false;
    bool limit_day_ordinals_to_day_1 = false;
    bool has_punctuation_in_quote = false;

    void read(pugi::xml_node locale);
};

struct LocaleModel {
    pugi::xml_document document;
    LocaleData data;
};

struct StyleModel {
    pugi::xml_document document;
    pugi::xml_node style;
    pugi::xml_node citation;
    pugi::xml_node bibliography;
    std::map<std::string, pugi::xml_node, std::less<>> macros;
    // The style's cs:locale elements, by their xml:lang (empty for all).
    std::map<std::string, LocaleData, std::less<>> locales;
    bool note = false;
    // Whether the style prints the year suffix itself (else it follows the year).
    bool renders_year_suffix = false;
    // Whether conditions test `disambiguate`.
    bool tests_disambiguate = false;
    int disambiguate_tests = 0;  // how many conditions test it
    std::string title;
    std::string default_locale;
};

}  // namespace csl::detail
