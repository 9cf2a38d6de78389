#pragma once
// The syntactical modes in which source text can be evaluated, in cast order.
#include <cstdint>

namespace quorel {

enum class EvalMode : uint8_t { markup = 0, math = 1, code = 2 };

}  // namespace quorel
