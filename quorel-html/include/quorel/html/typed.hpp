#pragma once
// The typed element functions of the `html` module: one per element of the
// built-in vocabulary (`html.a`, `html.div`, ...), taking the element's
// attributes as named arguments and, unless the element is void, its body.
#include <cstddef>
#include <span>

#include "quorel/foundations/func.hpp"

namespace quorel::html {

// Built on first use, in the vocabulary's order.
std::span<const NativeFuncRecord> typed_element_functions();
// How many times the list was built: once at most per process.
std::size_t typed_element_function_builds();

}  // namespace quorel::html
