#include "tarvel/quorel/compiler.hpp"

namespace tarvel {

CompileResult compile(const RequestHost& host) {
    (void)host;
    // No driver is linked in yet: a failure without diagnostics, which the
    // report answers with the generic text.
    return CompileResult{std::unexpected(CompilerDiagnostics{}), {}};
}

}  // namespace tarvel
