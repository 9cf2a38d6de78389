#pragma once
// Strict Base64 (standard alphabet, canonical padding) for request files.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvel {

// Decodes `text`; none unless every character is of the alphabet, the padding
// is exactly what the length needs and the unused low bits are zero. Blanks
// and line breaks are refused. The empty text gives no bytes.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace tarvel
