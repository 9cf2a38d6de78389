#include "layout/number_text.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace quorel::layout_text {
namespace {

// Shortest round-trip digits in fixed notation; a 64-bit float never needs
// more than about 330 characters that way.
std::string plain(double value) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

}  // namespace

std::string debug_float(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string out = plain(value);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

}  // namespace quorel::layout_text
