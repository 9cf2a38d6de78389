/*
 * Declares the fixed array of 14 colour tables that color_map_tables exposes.
 */
#pragma once

#include "quorel/visualize/color_maps.hpp"

namespace quorel::detail {

extern const std::array<ColorMapTable, 14> kColorMapTables;

}  // namespace quorel::detail
