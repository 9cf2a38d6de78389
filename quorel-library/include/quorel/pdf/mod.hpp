#pragma once
// The language's `pdf` module: attachments and artifacts, and with the
// library feature `a11y-extras` the table accessibility functions.
#include "quorel/foundations/module.hpp"
#include "quorel/utils/inline_bit_set.hpp"

namespace quorel {

// Built once when the standard library is assembled.
Module pdf_module_scope(const InlineBitSet& features);

}  // namespace quorel
