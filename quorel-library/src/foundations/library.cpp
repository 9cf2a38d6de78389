/*
 * Gives read access to the scopes of the global and math modules.
 */
#include "quorel/foundations/library.hpp"

namespace quorel {

const Scope& StandardLibrary::global_scope() const { return module_scope(global_); }
const Scope& StandardLibrary::math_scope() const { return module_scope(math_); }

}  // namespace quorel
