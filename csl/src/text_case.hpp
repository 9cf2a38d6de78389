#pragma once
// Case mapping and the text cases of styles over UTF-8, and the decoding
// of UTF-8 they rest on.

#include <cstddef>
#include <string>
#include <string_view>

namespace csl::detail {

// The length in bytes of the character that starts with `lead` (1 for a
// byte that starts none).
std::size_t utf8_length(unsigned char lead);

// The character at `s[i]`; `length` receives its length in bytes.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& length);

// Whether the text ends in a space character (of the Unicode class Zs).
bool ends_with_space(std::string_view s);

// Case mapping of Latin, Greek and Cyrillic letters (enough for names and titles).
char32_t to_upper(char32_t c);
char32_t to_lower(char32_t c);
bool is_upper(char32_t c);
bool is_lower(char32_t c);
bool is_letter(char32_t c);

// Turkish and Azerbaijani (`turkic`) pair i with İ and ı with I.
std::string upper(std::string_view s, bool turkic = false);
std::string lower(std::string_view s, bool turkic = false);

// The first letter upper-cased.
std::string capitalize_first(std::string_view s, bool turkic = false);

// Capitalizes each lower-case word; with `skip_stop_words` (title case) the
// short function words stay lower case except at the start, after a colon,
// question or exclamation mark and, when the text ends with it (`ends_text`),
// as the last word.
std::string capitalize_all(std::string_view s, bool skip_stop_words, bool ends_text = true,
                           bool turkic = false);

}  // namespace csl::detail
