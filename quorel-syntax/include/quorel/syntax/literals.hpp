#pragma once

#include <string>
#include <string_view>

namespace quorel::syntax {

// The value of a string literal given its source text, quotes included.
std::string string_literal_value(std::string_view text);

}  // namespace quorel::syntax
