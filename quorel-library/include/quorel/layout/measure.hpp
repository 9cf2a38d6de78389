#pragma once
// `measure`: the size content takes when laid out where the call stands.
#include "quorel/foundations/func.hpp"

namespace quorel {

const NativeFuncRecord& measure_record();

}  // namespace quorel
