/*
 * Gives access to the built-in colour map tables and expands their stored bytes into Color values,
 * one per entry and in table order.
 */
#include "quorel/visualize/color_maps.hpp"

#include "visualize/color_maps_data.hpp"

namespace quorel {

std::span<const ColorMapTable> color_map_tables() {
    return detail::kColorMapTables;
}

Color color_map_color(const ColorMapBytes& bytes) {
    // A byte of 255 becomes 1.0; no alpha is passed.
    return Color::rgb(static_cast<float>(bytes[0]) / 255.0f, static_cast<float>(bytes[1]) / 255.0f,
                      static_cast<float>(bytes[2]) / 255.0f);
}

std::vector<Color> color_map_colors(const ColorMapTable& table) {
    std::vector<Color> out;
    out.reserve(table.colors.size());
    for (const auto& bytes : table.colors) out.push_back(color_map_color(bytes));
    return out;
}

}  // namespace quorel
