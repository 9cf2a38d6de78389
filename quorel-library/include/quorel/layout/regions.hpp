#pragma once
// The areas layout fills and the frames it gives back. A `LayoutRegion` is
// one area for content that cannot break; `LayoutRegions` is the current area
// (whose height shrinks as content is placed) followed by the heights of the
// areas after it; a `Fragment` holds one frame per area a breakable layout
// used. Heights compare exactly: lengths never hold NaN.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "quorel/layout/abs.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/frame.hpp"

namespace quorel {

struct LayoutRegion {
    // Either extent may be infinite (an auto extent).
    Dimensions size;
    // Per axis, whether the result must take the full extent.
    Axes<bool> expand{false, false};
};

struct LayoutRegions {
    // What is left of the current region.
    Dimensions size;
    // The current region's height when it was entered: relative heights
    // resolve against (size.width, full).
    AbsoluteLength full;
    // The heights of the regions after the current one, borrowed from the
    // caller's storage and shortened from the front as regions are used.
    std::span<const AbsoluteLength> backlog;
    // A height that repeats without end once the backlog is used up.
    std::optional<AbsoluteLength> last;
    Axes<bool> expand{false, false};
    // Only the result's width is asked for (a grid sizing an auto column):
    // a grid then measures its columns and skips its rows. Set by that
    // measurement; a flow hands it to its last block only, where the
    // height it skips can change no width (see `layout_flow`).
    bool width_only = false;

    Dimensions base() const noexcept { return {size.width, full}; }
};

// One region only: full = its height, no backlog, no last.
LayoutRegions regions_from_region(const LayoutRegion& region);
// Whether moving on would give a different region.
bool regions_may_progress(const LayoutRegions& regions);
// Whether the current region has no height left (within the tolerance) and
// a different one follows.
bool regions_current_exhausted(const LayoutRegions& regions);
// Moves to the next region: the backlog's first height, else the last one,
// else nothing changes.
void regions_next(LayoutRegions& regions);

// The sizes of all regions in order; endless when there is a last region.
class RegionsIter {
  public:
    explicit RegionsIter(const LayoutRegions& regions)
        : width_(regions.size.width),
          first_(regions.size.height),
          backlog_(regions.backlog),
          last_(regions.last) {}
    std::optional<Dimensions> next();

  private:
    AbsoluteLength width_;
    std::optional<AbsoluteLength> first_;
    std::span<const AbsoluteLength> backlog_;
    std::optional<AbsoluteLength> last_;
};
inline RegionsIter regions_iter(const LayoutRegions& regions) {
    return RegionsIter(regions);
}

// The frames of a breakable layout, one per region used; the first is kept
// inline since most layouts fill a single region.
class Fragment {
  public:
    Fragment() = default;
    std::size_t size() const noexcept { return first_ ? 1 + rest_.size() : 0; }
    bool empty() const noexcept { return !first_; }
    Frame& operator[](std::size_t i) { return i == 0 ? *first_ : rest_[i - 1]; }
    const Frame& operator[](std::size_t i) const { return i == 0 ? *first_ : rest_[i - 1]; }
    void push_back(Frame frame);
    // Gives up the frames in order.
    std::vector<Frame> into_frames() &&;

  private:
    friend Frame fragment_into_frame(Fragment fragment);
    std::optional<Frame> first_;
    std::vector<Frame> rest_;
};

Fragment fragment_from_frame(Frame frame);
// "expected exactly one frame" for any other count.
Frame fragment_into_frame(Fragment fragment);

}  // namespace quorel
