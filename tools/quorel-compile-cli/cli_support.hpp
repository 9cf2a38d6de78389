#pragma once
// What main.cpp gives the listings of the other files: reading a file and
// writing diagnostics to standard error as the compile service writes errors.
#include <optional>
#include <span>
#include <string>

#include "tarvel/quorel/error_report.hpp"

#include "quorel/diag/diagnostic.hpp"

namespace quorel::syntax {
class SourceFile;
}  // namespace quorel::syntax
namespace tarvel {
class RequestHost;
}  // namespace tarvel

namespace quorel_cli {

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> read_file(const std::string& path);

// A warning's block opens with "warning: ".
void print_report(std::span<const tarvel::ReportDiagnostic> report);
void report_diagnostics(const quorel::syntax::SourceFile& main,
                        std::span<const quorel::Diagnostic> diagnostics);
void report_host_diagnostics(const tarvel::RequestHost& host,
                             std::span<const quorel::Diagnostic> diagnostics);

}  // namespace quorel_cli
