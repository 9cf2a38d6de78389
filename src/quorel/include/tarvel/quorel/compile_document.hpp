#pragma once
// The work of one compile request, run on the pool for blocking work: check
// the attached names, build the host, compile, export, or write the error.

#include "tarvel/quorel/compiler.hpp"
#include "tarvel/quorel/error_report.hpp"
#include "tarvel/quorel/output_bytes.hpp"
#include "tarvel/quorel/request_host.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

struct DocumentRequest {
    std::string source;
    RequestFiles files;  // decoded
    bool svg = false;
    std::filesystem::path resource_dir;  // may be empty
    // When set, receives the compilation's warnings and then the export's in
    // the report's format, one "warning: ..." block each, whether or not it
    // compiled.
    std::vector<std::string>* warnings = nullptr;
    // When set, receives what the compilation leaves to drop (the host with
    // its syntax tree, the laid-out document), so that the caller can drop
    // it after the reply is on its way.
    std::shared_ptr<void>* leftovers = nullptr;
};

// The output bytes (PDF, or SVG text as UTF-8), or the error text.
using DocumentReply = std::expected<OutputBytes, std::string>;

// Only "media/" followed by ASCII letters, digits, ".", "-" and "_" (and not
// dots alone) may come with a document.
bool attached_name_allowed(std::string_view name);

DocumentReply compile_document(DocumentRequest request);
DocumentReply compile_document(DocumentRequest request, const Compiler& compiler);

// The diagnostics as the report reads them, their spans resolved through
// `host` (a warning's too).
std::vector<ReportDiagnostic> report_diagnostics(const RequestHost& host,
                                                 std::span<const quorel::Diagnostic> diagnostics);

// The error text of `diagnostics`, their spans resolved through `host`.
std::string format_compile_errors(const RequestHost& host,
                                  std::span<const quorel::Diagnostic> diagnostics);
// The block of each warning, in order.
std::vector<std::string> format_compile_warnings(const RequestHost& host,
                                                 std::span<const quorel::Diagnostic> diagnostics);

}  // namespace tarvel
