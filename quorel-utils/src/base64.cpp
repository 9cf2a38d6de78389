/*
 * Turns bytes into padded base64 text, three bytes to four characters, appended to a caller's
 * string or returned as a new one.
 */
#include "quorel/utils/base64.hpp"

namespace quorel {

void append_base64(std::string& out, std::span<const uint8_t> data) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Rounds up to whole groups: 4 bytes take 8 characters.
    out.reserve(out.size() + (data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const uint32_t n = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = data.size() - i;
    if (rest == 0) return;
    // The missing low bytes count as zero. A lone 0x4D gives indices 19 and 16, hence "TQ==".
    uint32_t n = uint32_t(data[i]) << 16;
    if (rest == 2) n |= uint32_t(data[i + 1]) << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
}

std::string base64_encode(std::span<const uint8_t> data) {
    std::string out;
    append_base64(out, data);
    return out;
}

}  // namespace quorel
