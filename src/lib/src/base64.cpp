/*
 * Decodes Base64 text strictly: a length that is no multiple of four, a character outside the
 * alphabet, a misplaced '=' or a set leftover bit makes the whole result none, never a partial
 * one.
 */
#include "tarvel/base64.hpp"

#include <array>

namespace tarvel {
namespace {

constexpr std::array<std::int8_t, 256> make_table() {
    std::array<std::int8_t, 256> table{};
    // Zero cannot mark the bytes outside the alphabet, since it is the value of 'A'.
    table.fill(-1);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto sextets = make_table();

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    // Empty text passes and gives an empty vector, not none.
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::size_t data = text.size() - padding;

    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < data; ++i) {
        std::int8_t v = sextets[static_cast<unsigned char>(text[i])];
        if (v < 0) return std::nullopt;  // also an '=' before the end
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // A padded final group holds 2 (one byte) or 3 (two bytes) characters.
    if (count == 2) {
        // The last character's four spare bits must be zero: "TQ==" holds 19 and 16, so 1232,
        // whose low bits are clear, and 1232 >> 4 is 77. "TR==" would leave a 1 there and is
        // refused.
        if (bits & 0xF) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(bits >> 4));
    } else if (count == 3) {
        // Three characters carry 18 bits, two of them spare.
        if (bits & 0x3) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    return out;
}

}  // namespace tarvel
