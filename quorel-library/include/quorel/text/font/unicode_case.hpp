#pragma once
// Full Unicode lower-casing of the root locale (final sigma included), as
// the family names of fonts are compared.
#include <string>
#include <string_view>

namespace quorel {

// Invalid UTF-8 is passed through with its bytes replaced by U+FFFD.
std::string unicode_lowercase(std::string_view text);

}  // namespace quorel
