#pragma once
// The records of the constructors `str`, `bytes` and `regex`, through which
// their type values are called, and of the global `lorem`.
#include "quorel/foundations/func.hpp"

namespace quorel {

const NativeFuncRecord& str_constructor_record();
const NativeFuncRecord& bytes_constructor_record();
const NativeFuncRecord& regex_constructor_record();
// The global function `lorem`.
const NativeFuncRecord& lorem_record();

}  // namespace quorel
