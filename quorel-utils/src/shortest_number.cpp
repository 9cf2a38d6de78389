#include "quorel/utils/shortest_number.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace quorel {

namespace {

template <class T>
std::string format_shortest(T value) {
    if (!std::isfinite(value)) return "0";
    // The longest fixed form of a double has about 330 characters.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string format_number(float value) {
    return format_shortest(value);
}
std::string format_number(double value) {
    return format_shortest(value);
}

}  // namespace quorel
