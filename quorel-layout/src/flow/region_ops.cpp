/*
 * Turns padding into smaller layout regions and turns a laid-out inner size back into its padded
 * size. Both directions first add opposite sides into one relative sum per axis, so they work from
 * the same totals. Shrinking runs on an owned copy of the regions, leaving the caller's heights as
 * they were.
 */
#include "quorel/layout/flow/region_ops.hpp"

#include <cmath>

namespace quorel::layout {

OwnedRegions OwnedRegions::from(const LayoutRegions& regions) {
    return OwnedRegions{regions.size,
                        regions.full,
                        std::vector<AbsoluteLength>(regions.backlog.begin(), regions.backlog.end()),
                        regions.last,
                        regions.expand,
                        regions.width_only};
}

LayoutRegions OwnedRegions::view() const {
    LayoutRegions regions;
    regions.size = size;
    regions.full = full;
    regions.backlog = backlog;
    regions.last = last;
    regions.expand = expand;
    regions.width_only = width_only;
    return regions;
}

// A zero total gives a ratio that isn't finite, and this yields zero, as do infinite space and
// negative shares. For example, 1 of 4 over a space of 200 gives 50.
AbsoluteLength scale_by_ratio(Fraction fraction, Fraction total, AbsoluteLength space) {
    double ratio = fraction.get() / total.get();
    if (!std::isfinite(ratio) || !space.is_finite()) return AbsoluteLength::zero();
    double raw = ratio * space.to_raw();
    if (!std::isfinite(raw) || !(raw > 0)) return AbsoluteLength::zero();
    return AbsoluteLength::raw(raw);
}

// An infinite base makes the product infinite or NaN, so the relative part drops to zero and only
// the absolute part counts. An infinite extent therefore stays infinite when shrunk.
AbsoluteLength resolve_rel_at(ResolvedRelative rel, AbsoluteLength base) {
    double product = rel.ratio.get() * base.to_raw();
    if (!std::isfinite(product)) product = 0;
    return AbsoluteLength::raw(product) + rel.abs;
}

PaddingSums padding_sums(const SidesResolved& p) {
    return {{p.left.ratio + p.right.ratio, p.left.abs + p.right.abs},
            {p.top.ratio + p.bottom.ratio, p.top.abs + p.bottom.abs}};
}

namespace {

AbsoluteLength shrink(AbsoluteLength extent, ResolvedRelative sum) {
    return extent - resolve_rel_at(sum, extent);
}

}  // namespace

// Each height resolves the ratio against itself: at 10% in total, a height of 100 loses 10 and a
// full height of 200 loses 20.
void regions_shrink_in_place(OwnedRegions& regions, const SidesResolved& padding) {
    PaddingSums sums = padding_sums(padding);
    regions.size.width = shrink(regions.size.width, sums.x);
    regions.size.height = shrink(regions.size.height, sums.y);
    regions.full = shrink(regions.full, sums.y);
    for (AbsoluteLength& height : regions.backlog) height = shrink(height, sums.y);
    if (regions.last) regions.last = shrink(*regions.last, sums.y);
}

OwnedRegions regions_shrink_by_sides(const LayoutRegions& regions, const SidesResolved& padding) {
    OwnedRegions out = OwnedRegions::from(regions);
    regions_shrink_in_place(out, padding);
    return out;
}

// Solves outer - (ratio * outer + abs) = inner for outer: inner 70 with 20% and 10 gives (70 + 10)
// / 0.8 = 100.
Dimensions padded_size(Dimensions inner, const SidesResolved& padding) {
    PaddingSums sums = padding_sums(padding);
    auto grow = [](AbsoluteLength extent, ResolvedRelative sum) {
        double divisor = 1.0 - sum.ratio.get();
        // Ratios of 100% or more have no usable solution, so only the absolute part is added.
        if (!std::isfinite(divisor) || divisor <= 0) divisor = 1.0;
        return (extent + sum.abs) / divisor;
    };
    return {grow(inner.width, sums.x), grow(inner.height, sums.y)};
}

}  // namespace quorel::layout
