#pragma once
#include <cstdint>

namespace quorel {

// The syntactic mode of evaluated text, in the order the `mode` cast reads
// "markup", "math" and "code".
enum class EvalMode : uint8_t { markup = 0, math = 1, code = 2 };

}  // namespace quorel
