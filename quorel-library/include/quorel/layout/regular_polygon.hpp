#pragma once
// The corners of a regular polygon, for `polygon.regular`.
#include <cstdint>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/rel.hpp"

namespace quorel {

// More corners than any document needs; larger counts fail before allocating.
inline constexpr uint64_t max_regular_polygon_vertices = uint64_t(1) << 24;

// n + 1 points (the last closes the outline) on the circle of radius r
// around (r, r), shifted by (-h, -v); absolute and em parts are computed
// separately and every NaN step gives 0. Fails above the vertex limit.
MessageResult<std::vector<Axes<Relative>>> regular_polygon_vertices(Length r, uint64_t n, Length h,
                                                                    Length v);

}  // namespace quorel
