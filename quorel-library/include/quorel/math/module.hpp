#pragma once
// The `math` module: its elements, style and delimiter functions, text
// operators, spacings and the symbol names, in binding order.
#include "quorel/foundations/module.hpp"

namespace quorel {

// Built once per standard library; names in math mode are looked up here.
Module math_module();

}  // namespace quorel
