#pragma once

// The fourteen predefined colour maps of `color.map`, as constant byte tables.
// Each entry is an opaque Rgb colour whose channels are bytes / 255.

#include "quorel/visualize/color.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quorel {

using ColorMapBytes = std::array<std::uint8_t, 3>;

struct ColorMapTable {
    std::string_view name;
    std::span<const ColorMapBytes> colors;
};

// In the order of the module's scope: turbo, cividis, rainbow, spectral,
// viridis, inferno, magma, plasma, rocket, mako, vlag, icefire, flare, crest.
std::span<const ColorMapTable> color_map_tables();

Color color_map_color(const ColorMapBytes& bytes);
std::vector<Color> color_map_colors(const ColorMapTable& table);

}  // namespace quorel
