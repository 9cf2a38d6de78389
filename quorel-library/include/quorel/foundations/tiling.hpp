#pragma once
// The handle of a tiling value. Its record (visualize/tiling.hpp) is only
// declared here: the handle copies and releases it out of line, so that a
// tiling can hold a frame.
#include "quorel/utils/rc.hpp"

namespace quorel {

struct TilingRecord;
struct Tiling {
    Rc<TilingRecord> record;

    explicit Tiling(Rc<TilingRecord> record);
    Tiling(const Tiling& other);
    Tiling(Tiling&& other) noexcept;
    Tiling& operator=(const Tiling& other);
    Tiling& operator=(Tiling&& other) noexcept;
    ~Tiling();
};

}  // namespace quorel
