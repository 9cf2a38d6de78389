#pragma once
// Base64 encoding: the standard alphabet with "=" padding and no line breaks.
#include <cstdint>
#include <span>
#include <string>

namespace quorel {

// Appends the encoding of `data` to `out`.
void append_base64(std::string& out, std::span<const uint8_t> data);
std::string base64_encode(std::span<const uint8_t> data);

}  // namespace quorel
