/*
 * Turns a float into debug text, with fixed words for NaN and infinities and ".0" added to whole
 * numbers.
 */
#include "layout/number_text.hpp"

#include <cmath>

#include "quorel/utils/shortest_number.hpp"

namespace quorel::layout_text {

std::string debug_float(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string out = format_number(value);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

}  // namespace quorel::layout_text
