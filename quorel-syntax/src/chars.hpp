#pragma once

// Character classes of the syntax over UTF-8 text. Texts are expected to be
// valid UTF-8; a malformed byte still decodes (as U+FFFD, one byte) so that
// no input can make a reader leave the text.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorel::syntax::chars {

struct Decoded {
    char32_t c;
    std::size_t len;
};

// Decodes the character at byte i (i < text.size()).
inline Decoded decode(std::string_view text, std::size_t i) {
    auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t need;
    char32_t c;
    if (b0 >= 0xC2 && b0 < 0xE0) {
        need = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 < 0xF0) {
        need = 2;
        c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 < 0xF5) {
        need = 3;
        c = b0 & 0x07;
    } else {
        return {0xFFFD, 1};
    }
    if (i + need >= text.size()) return {0xFFFD, 1};
    for (std::size_t k = 1; k <= need; ++k) {
        auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values beyond the code space.
    if ((need == 2 && c < 0x800) || (need == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
        return {0xFFFD, 1};
    return {c, need + 1};
}

// The start of the character before byte i (i > 0).
inline std::size_t prev_boundary(std::string_view text, std::size_t i) {
    std::size_t j = i - 1;
    std::size_t steps = 0;
    while (j > 0 && steps < 3 && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) {
        --j;
        ++steps;
    }
    // Only accept the lead byte when it really spans up to i.
    if (j + decode(text, j).len == i) return j;
    return i - 1;
}

// Moves an offset back onto the start of the character that holds it.
inline std::size_t floor_boundary(std::string_view text, std::size_t i) {
    if (i >= text.size()) return text.size();
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return i;
    std::size_t j = i;
    for (int steps = 0; steps < 3 && j > 0; ++steps) {
        --j;
        if ((static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
            if (j + decode(text, j).len > i) return j;
            return i;
        }
    }
    return i;
}

inline std::size_t utf8_len(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

constexpr bool is_newline(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool is_whitespace(char32_t c);
bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);
// Alphanumeric and not Han, Hiragana, Katakana or Hangul.
bool is_wordy(char32_t c);

inline bool is_id_start(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return is_xid_start(c);
}
inline bool is_id_continue(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    return is_xid_continue(c);
}
inline bool is_math_id_start(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return is_xid_start(c);
}
inline bool is_math_id_continue(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return is_xid_continue(c);
}
inline bool is_label_char(char32_t c) {
    return is_id_continue(c) || c == '.' || c == ':';
}

// Byte length of the extended grapheme cluster that starts at byte i.
std::size_t grapheme_len(std::string_view text, std::size_t i);

}  // namespace quorel::syntax::chars
