#pragma once
// Text stored in the Mac OS Roman character set (old font name records).
#include <cstdint>
#include <span>
#include <string>

namespace quorel {

// Appends the UTF-8 text of the bytes to `out`; bytes below 0x80 are ASCII.
void decode_mac_roman(std::span<const uint8_t> bytes, std::string& out);

}  // namespace quorel
