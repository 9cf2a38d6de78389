/*
 * Converts the written forms of colours into the numbers a Color stores. Hex text becomes a whole
 * Color in one step, while integers, ratios, chroma values and hue angles are converted one
 * component at a time. Malformed text and out-of-range integers or ratios come back as a
 * ColorError; chroma and hue are not range-checked.
 */
#include "quorel/visualize/color_casts.hpp"

namespace quorel {

namespace {

int hex_value(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

ColorError error(const char* message) {
    return {message, {}};
}

}  // namespace

std::expected<Color, ColorError> color_from_hex(std::string_view text) {
    // At most one # is dropped; a second one fails the digit check.
    if (text.starts_with('#')) text.remove_prefix(1);
    for (char ch : text)
        if (hex_value(ch) < 0)
            return std::unexpected(error("color string contains non-hexadecimal letters"));

    // Alpha starts at 255, so the three- and six-digit forms are opaque.
    unsigned bytes[4] = {0, 0, 0, 255};
    switch (text.size()) {
        case 3:
        case 4:
            // One digit stands for two equal ones: 8 gives 17 * 8 = 136 = 0x88.
            for (std::size_t i = 0; i < text.size(); ++i)
                bytes[i] = 17u * static_cast<unsigned>(hex_value(text[i]));
            break;
        case 6:
        case 8:
            for (std::size_t i = 0; i < text.size() / 2; ++i)
                bytes[i] =
                    static_cast<unsigned>(hex_value(text[2 * i]) * 16 + hex_value(text[2 * i + 1]));
            break;
        default:
            return std::unexpected(error("color string has wrong length"));
    }
    return Color::rgb(static_cast<float>(bytes[0]) / 255.0f, static_cast<float>(bytes[1]) / 255.0f,
                      static_cast<float>(bytes[2]) / 255.0f, static_cast<float>(bytes[3]) / 255.0f);
}

std::expected<double, ColorError> color_component_from_int(std::int64_t n) {
    if (n < 0 || n > 255) return std::unexpected(error("number must be between 0 and 255"));
    return static_cast<double>(n) / 255.0;
}

std::expected<double, ColorError> color_component_from_ratio(double fraction) {
    // The negated test also rejects NaN, which fails both comparisons.
    if (!(fraction >= 0.0 && fraction <= 1.0))
        return std::unexpected(error("ratio must be between 0% and 100%"));
    return fraction;
}

float chroma_component_from_number(double value) {
    return static_cast<float>(value);
}

float chroma_component_from_ratio(double fraction) {
    return static_cast<float>(0.4 * fraction);
}

double hue_degrees_from_radians(double radians) {
    return radians / 0.017453292519943295;
}

}  // namespace quorel
