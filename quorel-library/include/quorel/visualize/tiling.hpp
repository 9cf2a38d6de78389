#pragma once
// Tilings: a tile laid out once, at construction, into a frame that the
// exporters repeat with spacing over the painted area.
#include <string>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/visualize/gradient.hpp"

namespace quorel {

class Hasher128;

// The tile's frame, behind its own cached hash: a tiling never changes it.
struct TilingBody {
    static constexpr uint64_t cached_hash_tag = 0x71726c2d74696c65;
    Frame frame;
};
// The frame's hash.
void hash(Hasher128& hasher, const TilingBody& body);

struct TilingRecord {
    // Its size is the tile size.
    CachedHash<TilingBody> body;
    // Between cells, per axis; negative spacing overlaps the tiles.
    Dimensions spacing;
    Smart<RelativePlacement> relative;
};

Tiling make_tiling(Frame frame, Dimensions spacing, Smart<RelativePlacement> relative);
const Frame& tiling_frame(const Tiling& tiling);
Dimensions tiling_size(const Tiling& tiling);
Dimensions tiling_spacing(const Tiling& tiling);
Smart<RelativePlacement> tiling_relative(const Tiling& tiling);

// The tiling with its placement replaced; a shared record is copied first,
// one held only by `tiling` changes in place.
Tiling tiling_with_relative(Tiling tiling, RelativePlacement placement);

// tiling((10pt, 20pt), ..), with ", spacing: (5pt, 0pt)" when it is not zero.
std::string repr_tiling(const Tiling& tiling);
// The body frame's cached hash, the tile size, the spacing, the placement.
void hash_tiling(const Tiling& tiling, Hasher128& hasher);

// `tiling(size:, spacing:, relative:, body)`.
const NativeFuncRecord& tiling_constructor_record();

}  // namespace quorel
