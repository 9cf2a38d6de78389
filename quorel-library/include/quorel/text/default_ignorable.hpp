#pragma once
// Code points that text shaping and font fallback pass over: the Unicode
// Default_Ignorable_Code_Point set, built once per process on first use.
#include <cstdint>

namespace quorel {

bool is_default_ignorable(uint32_t code_point);

}  // namespace quorel
