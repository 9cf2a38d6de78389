#pragma once
// UTF-8 encoding of one code point.

#include <string>

namespace quorel {

// Appends the UTF-8 form of `c` (callers pass valid scalar values).
void append_utf8(std::string& out, char32_t c);

}  // namespace quorel
