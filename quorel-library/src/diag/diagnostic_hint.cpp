/*
 * Takes a diagnostic by value and returns it with one hint appended.
 */
#include "quorel/diag/diagnostic_hint.hpp"

namespace quorel {

Diagnostic diagnostic_with_hint(Diagnostic diagnostic, SharedString hint) {
    diagnostic.hints.push_back(std::move(hint));
    return diagnostic;
}

}  // namespace quorel
