#pragma once
// Localized terms: the words elements name themselves with ("Figure",
// "Abbildung"), from the built-in translation files, looked up by language,
// optional region and key, falling back to the language alone and then to
// English.
#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/utils/rc.hpp"

namespace quorel {

// Every key the files use, in the order each full file lists them; English
// defines all of them.
inline constexpr std::array<std::string_view, 11> term_keys{
    "figure", "table", "equation", "bibliography", "heading",  "outline",
    "raw",    "page",  "footnote", "email",        "telephone"};

// Key to term; both are slices of the file text.
using TermTable = std::unordered_map<std::string_view, std::string_view>;

// One file's text: lines of "key = value" (both trimmed) and comment lines
// starting with "#". A line without "=" (a blank one too), an empty value and
// a repeated key are "malformed translation file: …" messages.
MessageResult<TermTable> parse_translation_text(std::string_view text);

// The table of the built-in file named after the language and region ("fr",
// "fr-CA"); empty when there is no such file. Memoised on its arguments.
MessageResult<Rc<TermTable>> parse_translation_file(const Lang& lang,
                                                    const std::optional<Region>& region);
inline MessageResult<Rc<TermTable>> translation_file(const Locale& locale) {
    return parse_translation_file(locale.lang, locale.region);
}

// The term of `key` from (lang, region), else (lang), else English. A
// malformed built-in file or a key English lacks is an internal fault.
std::string_view lookup_localized_term(const Lang& lang, const std::optional<Region>& region,
                                       std::string_view key);
// The same, memoised on the three arguments; what elements call.
std::string_view localized_term(const Lang& lang, const std::optional<Region>& region,
                                std::string_view key);
inline std::string_view localized_term(const Locale& locale, std::string_view key) {
    return localized_term(locale.lang, locale.region, key);
}

}  // namespace quorel
