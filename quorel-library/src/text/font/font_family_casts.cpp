/*
 * Turns user values into font families, coverage selectors and font lists, or into messages that
 * say what was expected. A list cast accepts one family or an array, and hands each family to the
 * family cast, which in turn hands a "covers" entry to the selector cast. A coverage regex must
 * match exactly one character, and that is judged from its pattern text. The pattern helpers each
 * measure one unit at the start of the text and return 0 when there is none, so the caller
 * compares the length with the whole pattern.
 */
#include "quorel/text/font/font_family_casts.hpp"

#include <array>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/regex.hpp"
#include "quorel/foundations/typed_list.hpp"

namespace quorel {

namespace {

constexpr std::string_view kLatinInCjk = "latin-in-cjk";

HintedMessage plain(SharedString message) {
    return hinted_message_from_text(std::move(message));
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_ascii_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of one escape that stands for a single literal character at
// the start of `p` (which begins with a backslash), or 0.
std::size_t literal_escape_length(std::string_view p) {
    // A lone backslash escapes nothing.
    if (p.size() < 2) return 0;
    char c = p[1];
    // Escaped ASCII punctuation stands for itself; letters and digits need the cases below, since
    // many of them have other meanings.
    if (!is_ascii_alnum(c) && static_cast<unsigned char>(c) < 0x80) return 2;  // \. \* \\ …
    if (c == 'a' || c == 'f' || c == 't' || c == 'n' || c == 'r' || c == 'v') return 2;
    if (c >= '0' && c <= '7') {
        // Takes up to three octal digits: for \101 the count runs from 2 to 4. A fourth digit is
        // left over, so the pattern no longer counts as one character.
        std::size_t n = 2;
        while (n < p.size() && n < 4 && p[n] >= '0' && p[n] <= '7') ++n;
        return n;
    }
    if (c == 'x') {
        if (p.size() >= 3 && p[2] == '{') {
            // In \x{41} the brace closes at position 5 and the length is 6. Empty braces, an
            // unclosed brace or a digit that is not hexadecimal give 0.
            std::size_t close = p.find('}', 3);
            if (close == std::string_view::npos || close == 3) return 0;
            for (std::size_t i = 3; i < close; ++i)
                if (!is_hex(p[i])) return 0;
            return close + 1;
        }
        if (p.size() >= 4 && is_hex(p[2]) && is_hex(p[3])) return 4;
    }
    return 0;
}

// The length of a bracketed class at the start of `p` (which begins with
// "["), or 0 when it does not close.
std::size_t bracket_class_length(std::string_view p) {
    std::size_t i = 1;
    // The caret is skipped before the bracket test, because a ] is a member right after either "["
    // or "[^". So "[^]a]" measures 5, while "[]" never closes and gives 0.
    if (i < p.size() && p[i] == '^') ++i;
    if (i < p.size() && p[i] == ']') ++i;  // a leading ] is a member
    while (i < p.size()) {
        char c = p[i];
        if (c == ']') return i + 1;
        if (c == '\\') {
            // Steps over the escaped character as well, so that \] does not end the class.
            i += 2;
        } else if (c == '[' && i + 1 < p.size() && p[i + 1] == ':') {
            // A named class such as [:alpha:] has its own closing bracket. Jumping past ":]" keeps
            // that one from ending the outer class early.
            std::size_t close = p.find(":]", i + 2);
            if (close == std::string_view::npos) return 0;
            i = close + 2;
        } else {
            ++i;
        }
    }
    return 0;
}

// Reads the length from the lead byte, so `p` must not be empty. A character cut off by the end of
// the text gives 0.
std::size_t utf8_char_length(std::string_view p) {
    unsigned char lead = static_cast<unsigned char>(p[0]);
    std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return n <= p.size() ? n : 0;
}

}  // namespace

// True when one unit fills the whole pattern. "[a]" measures 3 of 3 and passes; "[a]+" measures 3
// of 4 and fails, as does "ab" with 1 of 2. The empty pattern is refused first, which also keeps a
// helper's 0 from ever equalling the size.
bool is_single_character_pattern(std::string_view p) {
    if (p.empty()) return false;
    if (p == ".") return true;
    switch (p[0]) {
        case '[':
            return bracket_class_length(p) == p.size();
        case '\\': {
            // Shorthand classes match one character, unlike escapes such as \b, which match a
            // position and fall through to be refused.
            if (p.size() == 2 && std::string_view("dswDSW").find(p[1]) != std::string_view::npos)
                return true;
            if (p.size() >= 2 && (p[1] == 'p' || p[1] == 'P')) {
                if (p.size() == 3 && p[2] != '{') return true;  // \pL
                // The first closing brace must be the last character: \p{L} has it at 4 of 5 and
                // passes, while \p{L}a does not. The size test refuses empty braces.
                return p.size() > 4 && p[2] == '{' && p.find('}') == p.size() - 1;
            }
            return literal_escape_length(p) == p.size();
        }
        case '^':
        case '$':
        case '.':
        case '|':
        case '?':
        case '*':
        case '+':
        case '(':
        case ')':
            // Unescaped, these are operators or anchors. A dot gets here when more text follows
            // it, since the lone dot was accepted above.
            return false;
        default:
            return utf8_char_length(p) == p.size();
    }
}

AcceptedInput font_list_input() {
    return accepted_types({NativeTypeId::str, NativeTypeId::dictionary, NativeTypeId::array});
}

AcceptedInput font_family_input() {
    return accepted_types({NativeTypeId::str, NativeTypeId::dictionary});
}

AcceptedInput coverage_selector_input() {
    return union_of_accepted_inputs(
        AcceptedInput::of_string(kLatinInCjk,
                                 "Covers all codepoints except those used both in Latin and CJK "
                                 "fonts."),
        AcceptedInput::of_type(NativeTypeId::regex));
}

HintedMessageResult<CoverageSelector> cast_coverage_selector(const Value& value) {
    // The keyword must match exactly; any other string ends in the cast error at the bottom.
    if (const SharedString* text = value.get_if<SharedString>();
        text && text->view() == kLatinInCjk)
        return CoverageSelector::latin_in_cjk();
    if (const Regex* regex = value_regex(value)) {
        // The regex is applied to one letter at a time, so a pattern needing two characters could
        // never match.
        if (!is_single_character_pattern(regex->pattern())) {
            return std::unexpected(
                HintedMessage{SharedString("coverage regex may only use dot, letters, and "
                                           "character classes"),
                              SharedString("the regex is applied to each letter individually")});
        }
        return CoverageSelector::of_regex(value.get<DynamicValue>());
    }
    return std::unexpected(describe_cast_error(coverage_selector_input(), value));
}

HintedMessageResult<FontFamily> cast_font_family(const Value& value) {
    if (value.is<SharedString>() || value.is<Symbol>()) {
        auto name = Castable<SharedString>::cast_from_value(value);
        if (!name) return std::unexpected(std::move(name).error());
        return font_family_new(name->view());
    }
    if (const Dictionary* given = value.get_if<Dictionary>()) {
        Dictionary dict = *given;
        // Entries are removed below to find out what is left over, so the work is done on a copy
        // made unique first and the caller's dictionary keeps its keys.
        make_dictionary_unique(dict);
        auto name_value = dictionary_remove(dict, "name", std::nullopt);
        // The name is required, and its absence is reported before "covers" is looked at.
        if (!name_value) return std::unexpected(plain(std::move(name_value).error()));
        auto name = Castable<SharedString>::cast_from_value(std::move(*name_value));
        if (!name) return std::unexpected(std::move(name).error());
        std::optional<CoverageSelector> covers;
        // Presence is checked first because the key is optional; the removal after it can then be
        // used without testing for an error.
        if (dictionary_find(dict, "covers")) {
            auto covers_value = dictionary_remove(dict, "covers", std::nullopt);
            auto selector = cast_coverage_selector(*covers_value);
            if (!selector) return std::unexpected(std::move(selector).error());
            covers = std::move(*selector);
        }
        FontFamily family = font_family_with_covers(name->view(), std::move(covers));
        // Both known keys are gone by now, so anything left is unexpected. A misspelt "cover" is
        // reported here instead of being silently ignored.
        if (dictionary_len(dict) > 0) {
            static const std::array<SharedString, 2> valid{SharedString("name"),
                                                           SharedString("covers")};
            return std::unexpected(plain(reject_unexpected_keys(
                dictionary_key_span(dict), std::span<const SharedString>(valid))));
        }
        return family;
    }
    return std::unexpected(describe_cast_error(font_family_input(), value));
}

HintedMessageResult<FontFamily> font_family_of_item(const Value& item) {
    return cast_font_family(item);
}

HintedMessageResult<FontList> cast_font_list(const Value& value) {
    // A single family needs no array around it and becomes a list of one.
    if (value.is<SharedString>() || value.is<Symbol>() || value.is<Dictionary>()) {
        auto family = cast_font_family(value);
        if (!family) return std::unexpected(std::move(family).error());
        return FontList{SharedVector<FontFamily>{std::move(*family)}};
    }
    if (value.is<Array>()) {
        SharedVector<FontFamily> families = QTRY(cast_to_typed_list<FontFamily>(
            value, [](const Value& item) { return font_family_of_item(item); }));
        // An empty array converts without trouble item by item, so it is this call that turns it
        // into an error.
        auto list = font_list_from_families(std::move(families));
        if (!list) return std::unexpected(plain(std::move(list).error()));
        return std::move(*list);
    }
    return std::unexpected(describe_cast_error(font_list_input(), value));
}

}  // namespace quorel
