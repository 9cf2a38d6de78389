/*
 * Tells whether a size fits into a container, letting each axis exceed it by up to the tolerance.
 */
#include "quorel/layout/size_fits.hpp"

namespace quorel {

bool size_fits(Dimensions container, Dimensions size) {
    const AbsoluteLength tolerance = AbsoluteLength::raw(AbsoluteLength::kTolerance);
    if (container.width + tolerance < size.width) return false;
    return !(container.height + tolerance < size.height);
}

}  // namespace quorel
