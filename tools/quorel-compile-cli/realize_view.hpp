#pragma once
// The `--realize` and `--cellgrid` listings: the file evaluated and realized
// as the pages of a document, printed pair by pair or grid by grid.
#include <span>
#include <string>

#include "tarvel/quorel/error_report.hpp"

#include "quorel/diag/diagnostic.hpp"

namespace quorel {
class StandardLibrary;
}  // namespace quorel
namespace quorel::syntax {
class SourceFile;
}  // namespace quorel::syntax

namespace quorel_cli {

// Prints each realized pair, or with `cellgrids` the cell grids of the
// realized grids, then the warnings; 1 after an error.
int realize_file(const std::string& text, const quorel::StandardLibrary& library, bool cellgrids);

// Writes diagnostics to standard error as the compile service writes errors,
// a warning's block opening with "warning: " (main.cpp).
void print_report(std::span<const tarvel::ReportDiagnostic> report);
void report_diagnostics(const quorel::syntax::SourceFile& main,
                        std::span<const quorel::Diagnostic> diagnostics);

}  // namespace quorel_cli
