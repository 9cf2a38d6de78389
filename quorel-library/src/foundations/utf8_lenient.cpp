/*
 * Decodes UTF-8 that may be malformed, one character or broken piece at a time, and builds on that
 * a copy in which each broken piece becomes U+FFFD.
 */
#include "quorel/foundations/utf8_lenient.hpp"

namespace quorel {

// `at` must lie inside the text. A broken sequence ends before the first byte that does not fit:
// E2 82 41 gives length 2 and invalid, and 41 is then read as a character of its own.
LenientChar lenient_utf8_char(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80) return {1, true};
    std::size_t need;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {1, false};
    }
    std::size_t length = 1;
    for (std::size_t k = 0; k < need; ++k, ++length) {
        if (at + length >= text.size()) return {length, false};
        unsigned char next = byte(at + length);
        unsigned char lo = k == 0 ? low : 0x80, hi = k == 0 ? high : 0xBF;
        if (next < lo || next > hi) return {length, false};
    }
    return {length, true};
}

std::string utf8_lossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        LenientChar c = lenient_utf8_char(text, i);
        if (c.valid)
            out.append(text.substr(i, c.length));
        else
            out.append("\xEF\xBF\xBD");
        // The length is at least 1 even for invalid input, so the loop advances.
        i += c.length;
    }
    return out;
}

}  // namespace quorel
