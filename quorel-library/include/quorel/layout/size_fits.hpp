#pragma once
// Whether one extent fits into another, allowing for rounding.
#include "quorel/layout/dimensions.hpp"

namespace quorel {

// Each component of `container` plus 1e-4 raw units must not be less than
// the matching component of `size`; the width decides first.
bool size_fits(Dimensions container, Dimensions size);

}  // namespace quorel
