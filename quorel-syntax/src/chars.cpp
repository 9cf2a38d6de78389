/*
 * Answers character-class questions and measures grapheme clusters, using ICU for the Unicode
 * data. Several classes settle ASCII by plain comparison before asking ICU. Grapheme measuring
 * likewise takes a shortcut for plain ASCII and otherwise runs a break iterator that is kept per
 * thread.
 */
#include "chars.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include <memory>

namespace quorel::syntax::chars {

bool is_whitespace(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_xid_start(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_START);
}

bool is_xid_continue(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_CONTINUE);
}

bool is_alphabetic(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    auto cat = u_charType(static_cast<UChar32>(c));
    // Wider than decimal digits: letter numbers such as Roman numeral characters and other numbers
    // such as fractions count as well.
    return cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER;
}

bool is_wordy(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!is_alphabetic(c) && !is_numeric(c)) return false;
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
    // When the script can't be determined, the character still counts as wordy, since it is
    // already known to be alphanumeric.
    if (U_FAILURE(status)) return true;
    return script != USCRIPT_HAN && script != USCRIPT_HIRAGANA && script != USCRIPT_KATAKANA &&
           script != USCRIPT_HANGUL;
}

// Requires i < text.size(), as decode does. When ICU is unavailable or fails, the cluster falls
// back to the single character at i.
std::size_t grapheme_len(std::string_view text, std::size_t i) {
    Decoded first = decode(text, i);
    std::size_t next = i + first.len;
    // Two ASCII characters other than CR LF always form separate clusters.
    if (next >= text.size() ||
        (first.c < 0x80 && first.c != '\r' && static_cast<unsigned char>(text[next]) < 0x80))
        return first.len;
    // One break iterator per thread; creating one is costly.
    thread_local std::unique_ptr<icu::BreakIterator> iter = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    if (!iter) return first.len;
    UErrorCode status = U_ZERO_ERROR;
    // The iterator sees only the text from i on, so the cluster starts at its offset 0.
    std::string_view rest = text.substr(i);
    UText* ut = utext_openUTF8(nullptr, rest.data(), static_cast<int64_t>(rest.size()), &status);
    if (U_FAILURE(status)) return first.len;
    iter->setText(ut, status);
    std::size_t result = first.len;
    if (U_SUCCESS(status)) {
        // Offsets in a UTF-8 UText are bytes, so the first boundary after 0 is the length sought.
        // For "e" followed by U+0301 it is 3: one byte plus two.
        int32_t end = iter->following(0);
        if (end != icu::BreakIterator::DONE && end > 0) result = static_cast<std::size_t>(end);
    }
    utext_close(ut);
    return result;
}

}  // namespace quorel::syntax::chars
