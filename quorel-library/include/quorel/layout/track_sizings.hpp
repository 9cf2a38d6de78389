#pragma once
// The track sizes of a grid's or table's columns, rows or gutters.
#include <absl/container/inlined_vector.h>

#include "quorel/diag/diagnostic.hpp"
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

// The most tracks an integer may ask for.
inline constexpr int64_t kMaxTrackCount = 65536;

// From a document value: auto, a relative length (a length or ratio too) or
// a fraction is one track; an integer n is n auto tracks ("number must be
// positive" below one, "number too large" above `kMaxTrackCount`); an array
// gives one track per item, the first item that is not a track size failing.
HintedMessageResult<TrackSizings> cast_track_sizings(Value value);

}  // namespace quorel
