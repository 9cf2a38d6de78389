/*
 * Walks a layout through the regions it may fill: the current size, then each backlog height, then
 * an optional last height that repeats without end. The width stays fixed while the height
 * changes. regions_next advances a LayoutRegions in place, while RegionsIter hands out the sizes
 * one by one from its own state. A Fragment collects the resulting frames, keeping the first in a
 * slot of its own and later ones in a vector.
 */
#include "quorel/layout/regions.hpp"

#include "quorel/utils/internal_error.hpp"

namespace quorel {

LayoutRegions regions_from_region(const LayoutRegion& region) {
    LayoutRegions regions;
    regions.size = region.size;
    regions.full = region.size.height;
    regions.expand = region.expand;
    return regions;
}

bool regions_may_progress(const LayoutRegions& regions) {
    if (!regions.backlog.empty()) return true;
    if (!regions.last) return false;
    // A last height equal to the current one would only give the same region again, so a loop
    // waiting for more room could never end.
    return *regions.last != regions.size.height;
}

bool regions_current_exhausted(const LayoutRegions& regions) {
    if (regions.size.height > AbsoluteLength::raw(AbsoluteLength::kTolerance)) return false;
    return regions_may_progress(regions);
}

void regions_next(LayoutRegions& regions) {
    AbsoluteLength height;
    if (!regions.backlog.empty()) {
        height = regions.backlog.front();
        regions.backlog = regions.backlog.subspan(1);
    } else if (regions.last) {
        height = *regions.last;
    } else {
        // With no backlog and no last height, the current region stays as it is.
        return;
    }
    regions.size.height = height;
    regions.full = height;
}

std::optional<Dimensions> RegionsIter::next() {
    if (first_) {
        AbsoluteLength height = *first_;
        first_.reset();
        return Dimensions{width_, height};
    }
    if (!backlog_.empty()) {
        AbsoluteLength height = backlog_.front();
        backlog_ = backlog_.subspan(1);
        return Dimensions{width_, height};
    }
    // The last height is not used up, so from here on the iterator never ends and the caller has
    // to stop by itself.
    if (last_) return Dimensions{width_, *last_};
    return std::nullopt;
}

void Fragment::push_back(Frame frame) {
    if (!first_) {
        first_.emplace(std::move(frame));
    } else {
        rest_.push_back(std::move(frame));
    }
}

std::vector<Frame> Fragment::into_frames() && {
    std::vector<Frame> frames;
    frames.reserve(size());
    if (first_) frames.push_back(std::move(*first_));
    for (Frame& frame : rest_) frames.push_back(std::move(frame));
    // A moved-from optional still counts as holding a value, so it has to be reset.
    first_.reset();
    rest_.clear();
    return frames;
}

Fragment fragment_from_frame(Frame frame) {
    Fragment fragment;
    fragment.push_back(std::move(frame));
    return fragment;
}

Frame fragment_into_frame(Fragment fragment) {
    if (fragment.size() != 1) throw_internal_error("expected exactly one frame");
    return std::move(*fragment.first_);
}

}  // namespace quorel
