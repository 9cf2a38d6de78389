#pragma once
// Percent-decoding of paths and header values sent by the page.

#include <string>
#include <string_view>

namespace tarvel::shell {

// Decodes every "%XX" with two hexadecimal digits; a "%" not followed by two
// hexadecimal digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace tarvel::shell
