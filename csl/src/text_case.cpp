// Case mapping and the text cases of styles (lowercase, uppercase,
// capitalize-first, capitalize-all, title) over UTF-8, with the decoding
// they rest on.

#include "text_case.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "latex_text.hpp"

namespace csl::detail {

std::size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

char32_t decode_at(std::string_view s, std::size_t i, std::size_t& length) {
    unsigned char lead = static_cast<unsigned char>(s[i]);
    length = std::min(utf8_length(lead), s.size() - i);
    if (length == 1) return lead;
    char32_t c = lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return c;
}

// Whether the text ends in a space character (of the Unicode class Zs).
bool ends_with_space(std::string_view s) {
    std::size_t i = s.size();
    while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i;
    if (i == 0) return false;
    std::size_t length = 0;
    char32_t c = decode_at(s, i - 1, length);
    return c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Case mapping of Latin, Greek and Cyrillic letters (enough for names and titles).
char32_t to_upper(char32_t c) {
    if (c < 0x80) return static_cast<char32_t>(std::toupper(static_cast<int>(c)));
    if (c == 0x131) return 'I';  // dotless i
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
    if (c >= 0x100 && c <= 0x17F && (c & 1) && c != 0x131 && c != 0x138 && c != 0x149 &&
        c != 0x17F) {
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return c;  // odd are upper here
        return c - 1;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

char32_t to_lower(char32_t c) {
    if (c < 0x80) return static_cast<char32_t>(std::tolower(static_cast<int>(c)));
    if (c == 0x130) return 'i';  // dotted capital I
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c >= 0x100 && c <= 0x17F) {
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
        if (!(c & 1) && c != 0x130 && c != 0x138) return c + 1;
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

bool is_upper(char32_t c) {
    return to_lower(c) != c;
}
bool is_lower(char32_t c) {
    return to_upper(c) != c;
}
bool is_letter(char32_t c) {
    return is_upper(c) || is_lower(c) || (c >= 0x3040 && c <= 0x9FFF);
}

namespace {

template <typename F>
std::string map_chars(std::string_view s, F f) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t length;
        char32_t c = decode_at(s, i, length);
        append_utf8(out, f(c, i));
        i += length;
    }
    return out;
}

}  // namespace

// Turkish and Azerbaijani pair i with İ and ı with I.
std::string upper(std::string_view s, bool turkic) {
    return map_chars(s, [&](char32_t c, std::size_t) {
        return turkic && c == 'i' ? char32_t{0x130} : to_upper(c);
    });
}

std::string lower(std::string_view s, bool turkic) {
    return map_chars(s, [&](char32_t c, std::size_t) {
        return turkic && c == 'I' ? char32_t{0x131} : to_lower(c);
    });
}

// The first letter upper-cased.
std::string capitalize_first(std::string_view s, bool turkic) {
    bool done = false;
    return map_chars(s, [&](char32_t c, std::size_t) {
        if (done || !is_letter(c)) return c;
        done = true;
        return turkic && c == 'i' ? char32_t{0x130} : to_upper(c);
    });
}

namespace {

// Whether a word has no capital letter.
bool all_lowercase(std::string_view word) {
    for (std::size_t k = 0; k < word.size();) {
        std::size_t length;
        if (is_upper(decode_at(word, k, length))) return false;
        k += length;
    }
    return true;
}

}  // namespace

// Capitalizes each lower-case word. For title case, the stop words (short
// function words, prepositions and name particles) stay lower case except
// at the start of the text or after a colon, question or exclamation mark;
// the parts of hyphenated and dashed compounds count as words of their own.
std::string capitalize_all(std::string_view s, bool skip_stop_words, bool ends_text, bool turkic) {
    static const std::set<std::string, std::less<>> stop = {
        "a",       "about",   "above",   "across", "after",   "against", "along",  "among",
        "an",      "and",     "around",  "as",     "at",      "before",  "behind", "below",
        "beneath", "beside",  "between", "beyond", "but",     "by",      "d'",     "et",
        "d\u2019", "de",      "down",    "during", "for",     "from",    "in",     "inside",
        "into",    "like",    "near",    "nor",    "of",      "off",     "on",     "onto",
        "or",      "out",     "over",    "per",    "since",   "so",      "than",   "the",
        "through", "till",    "to",      "toward", "towards", "under",   "until",  "up",
        "upon",    "van",     "versus",  "via",    "von",     "vs",      "vs.",    "with",
        "within",  "without", "yet"};
    std::string out;
    std::size_t i = 0;
    bool sentence_start = true;
    auto is_separator = [&](std::size_t k, std::size_t& length) {
        if (s[k] == ' ') {
            length = 1;
            return true;
        }
        if (s.substr(k).starts_with("\u00A0")) {
            length = 2;
            return true;
        }
        return false;
    };
    // Where the last word starts: it is capitalized like the first.
    std::size_t last_start = 0;
    for (std::size_t k = 0, length = 0; k < s.size();) {
        if (is_separator(k, length)) {
            k += length;
            if (k < s.size() && !is_separator(k, length)) last_start = k;
        } else {
            ++k;
        }
    }
    while (i < s.size()) {
        std::size_t start = i, length = 0;
        while (i < s.size() && !is_separator(i, length)) ++i;
        std::string_view word = s.substr(start, i - start);
        bool last_word = ends_text && start == last_start && start > 0;
        // The parts of a compound, with what joins them.
        std::size_t p = 0;
        bool first_part = true;
        bool numeric = !word.empty() && std::isdigit(static_cast<unsigned char>(word[0]));
        while (p <= word.size()) {
            std::size_t q = p, join = 0;
            while (q < word.size()) {
                if (word[q] == '-' || word[q] == '/') {
                    join = 1;
                    break;
                }
                if (word.substr(q).starts_with("\u2013") || word.substr(q).starts_with("\u2014")) {
                    join = 3;
                    break;
                }
                ++q;
            }
            std::string_view part = word.substr(p, q - p);
            bool keep = !all_lowercase(part) || (numeric && !first_part) ||
                        (!part.empty() && std::isdigit(static_cast<unsigned char>(part[0])));
            if (!keep && skip_stop_words && !((sentence_start || last_word) && first_part)) {
                std::string bare(part);
                while (!bare.empty() && std::ispunct(static_cast<unsigned char>(bare.back())) &&
                       bare.back() != '.' && bare.back() != '\'')
                    bare.pop_back();
                while (!bare.empty() && std::ispunct(static_cast<unsigned char>(bare.front())))
                    bare.erase(0, 1);
                if (stop.contains(bare)) keep = true;
            }
            out += keep ? std::string(part) : capitalize_first(part, turkic);
            if (q >= word.size()) break;
            out += word.substr(q, join);
            // After a dash a word starts (a stop word stays lower case).
            sentence_start = false;
            first_part = join == 3;
            p = q + join;
        }
        sentence_start =
            !word.empty() && (word.back() == ':' || word.back() == '?' || word.back() == '!');
        while (i < s.size() && is_separator(i, length)) {
            out += s.substr(i, length);
            i += length;
        }
    }
    return out;
}

}  // namespace csl::detail
