#pragma once
// Region arithmetic shared by the flow, blocks and padding: regions that own
// their backlog (so a layout can shrink or extend it), the share of
// fractional space, and shrinking regions by padding.
#include <optional>
#include <vector>

#include "quorel/layout/fr.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/layout/sides.hpp"

namespace quorel::layout {

// `LayoutRegions` with its own backlog storage. `view()` borrows it: the
// view is valid while this record lives and its backlog is not changed.
struct OwnedRegions {
    Dimensions size;
    AbsoluteLength full;
    std::vector<AbsoluteLength> backlog;
    std::optional<AbsoluteLength> last;
    Axes<bool> expand{false, false};
    bool width_only = false;

    static OwnedRegions from(const LayoutRegions& regions);
    LayoutRegions view() const;
};

// fraction / total × space when that is finite and positive, else 0.
AbsoluteLength scale_by_ratio(Fraction fraction, Fraction total, AbsoluteLength space);

// ratio × base + abs; a non-finite product counts 0 (as does a NaN sum).
AbsoluteLength resolve_rel_at(ResolvedRelative rel, AbsoluteLength base);

// The padding sums per axis: the two sides' ratios and absolute parts.
struct PaddingSums {
    ResolvedRelative x;
    ResolvedRelative y;
};
PaddingSums padding_sums(const SidesResolved& padding);

// Every size shrunk by the padding resolved against that very size; the
// expansion flags stay.
OwnedRegions regions_shrink_by_sides(const LayoutRegions& regions, const SidesResolved& padding);
void regions_shrink_in_place(OwnedRegions& regions, const SidesResolved& padding);

// The size a frame grows to around padding that is a share of the grown
// size: (size + abs) / (1 − ratio) per axis. Ratios that sum to 100% or more
// would divide by zero or less; the divisor is 1 then, so the frame still
// grows by the absolute parts.
Dimensions padded_size(Dimensions inner, const SidesResolved& padding);

}  // namespace quorel::layout
