#pragma once
// The track sizes of a grid's or table's columns, rows or gutters.
#include <absl/container/inlined_vector.h>

#include "quorel/foundations/value.hpp"
#include "quorel/layout/spacing.hpp"

namespace quorel {

// Most grids name a handful of tracks, so four sit inline.
struct TrackSizings {
    absl::InlinedVector<SizeSpec, 4> sizes;

    friend bool operator==(const TrackSizings&, const TrackSizings&) = default;
};

// One value per size, in order: auto, a relative length (kept as one even
// when a part is zero, so that the field reads back as it was given) or a
// fraction.
Array collect_track_sizings(const TrackSizings& sizings);

}  // namespace quorel
