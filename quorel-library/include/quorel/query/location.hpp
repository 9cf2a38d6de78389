#pragma once
// The identity of a located element: a 128-bit hash of where the element
// sits in realization and layout, the same in every layout pass.
#include "quorel/utils/hash128.hpp"

namespace quorel {

using Location = Hash128;

}  // namespace quorel
