#pragma once
// Adding a hint to a diagnostic before returning it.
#include "quorel/diag/diagnostic.hpp"

namespace quorel {

// The hint goes after the existing ones; a copy of the diagnostic made before
// keeps its hints (the list is copied when shared).
Diagnostic diagnostic_with_hint(Diagnostic diagnostic, SharedString hint);

}  // namespace quorel
