/*
 * Lower-cases UTF-8 text byte by byte while it is pure ASCII, and hands anything else to ICU's
 * case mapping.
 */
#include "quorel/text/font/unicode_case.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

#include "quorel/utils/internal_error.hpp"

namespace quorel {

std::string unicode_lowercase(std::string_view text) {
    bool ascii = true;
    for (char c : text) {
        // UTF-8 sets the top bit in every byte of a non-ASCII character, so one such byte is
        // enough to send the whole string to ICU.
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    std::string out;
    if (ascii) {
        out.assign(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return out;
    }
    // The input size is just a first estimate, as lower-casing can change the byte count; the sink
    // appends to `out` and lets it grow.
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), int32_t(text.size())), sink,
                              nullptr, status);
    if (U_FAILURE(status)) throw InternalError("lower-casing failed");
    return out;
}

}  // namespace quorel
