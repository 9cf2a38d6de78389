#pragma once
// The compiler as one request sees it: compile the host's main file, then
// export the laid-out document. This is the seam the compiler driver fills
// in; until then `compile` compiles nothing.

#include "tarvel/quorel/request_host.hpp"

#include "quorel/syntax/span.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvel {

// What the service reads of a compiler diagnostic. Stands in for the
// library's Diagnostic until it lands; the trace is never reported.
struct CompilerDiagnostic {
    enum class Severity { error, warning };
    Severity severity = Severity::error;
    quorel::syntax::NodeSpan span = quorel::syntax::NodeSpan::detached();
    std::string message;
    std::vector<std::string> hints;
};
using CompilerDiagnostics = std::vector<CompilerDiagnostic>;

// The laid-out document and its two exports.
class CompiledDocument {
public:
    virtual ~CompiledDocument() = default;
    virtual std::size_t page_count() const = 0;
    // Every page, tagged, with the exporter's default options.
    virtual std::expected<std::vector<std::uint8_t>, CompilerDiagnostics> pdf() const = 0;
    // Called only when there is a page.
    virtual std::string svg_of_first_page() const = 0;
};

struct CompileResult {
    std::expected<std::unique_ptr<CompiledDocument>, CompilerDiagnostics> document;
    CompilerDiagnostics warnings;  // never reported
};

using Compiler = std::function<CompileResult(const RequestHost&)>;

// The compiler driver.
CompileResult compile(const RequestHost& host);

}  // namespace tarvel
