#pragma once
// The records of the constructors `str`, `bytes` and `regex`, through which
// their type values are called.
#include "quorel/foundations/func.hpp"

namespace quorel {

const NativeFuncRecord& str_constructor_record();
const NativeFuncRecord& bytes_constructor_record();
const NativeFuncRecord& regex_constructor_record();

}  // namespace quorel
