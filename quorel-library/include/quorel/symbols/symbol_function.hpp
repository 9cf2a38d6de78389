#pragma once
// The math function a symbol stands for when it is called (`arrow`, `dot`, ...).
#include <expected>
#include <string_view>

#include "quorel/foundations/symbol.hpp"

namespace quorel {

// The name of the math module's function, or "symbol {} is not callable".
std::expected<std::string_view, SharedString> symbol_function_name(const Symbol& symbol);

}  // namespace quorel
