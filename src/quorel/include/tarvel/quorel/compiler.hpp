#pragma once
// The compiler as one request sees it: compile the host's main file, then
// export the laid-out document.

#include "tarvel/quorel/output_bytes.hpp"
#include "tarvel/quorel/request_host.hpp"

#include "quorel/diag/diagnostic.hpp"
#include "quorel/driver/compile.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvel {

using CompilerDiagnostics = quorel::DiagnosticList;

// The laid-out document and its two exports. Each export adds its warnings
// (what the output leaves out) to `warnings`.
class CompiledDocument {
  public:
    virtual ~CompiledDocument() = default;
    virtual std::size_t page_count() const = 0;
    // Every page, tagged, with the exporter's default options.
    virtual std::expected<OutputBytes, CompilerDiagnostics> pdf(
        CompilerDiagnostics& warnings) const = 0;
    // Called only when there is a page.
    virtual std::expected<std::string, CompilerDiagnostics> svg_of_first_page(
        CompilerDiagnostics& warnings) const = 0;
};

struct CompileResult {
    std::expected<std::unique_ptr<CompiledDocument>, CompilerDiagnostics> document;
    CompilerDiagnostics warnings;  // reported only to developers who ask for them
    // Whether the memo caches' eviction step is owed after a compilation
    // that leaves it to its caller: not when it gave the result of the last
    // compilation of the same inputs, which used no other entry.
    bool owes_eviction = true;
};

using Compiler = std::function<CompileResult(const RequestHost&)>;

// Starts the threads that a library of the compiler would otherwise start at
// its first use inside a compilation, when a large document may have left no
// room for them (librsvg aborts the process then): the SVG renderer's pool.
// Called once, as the process's compile service is made; does so only under
// a bounded address space (RLIMIT_AS), the one way memory runs short first.
void start_library_threads();

// Between requests, once a request's document is dropped: the freed memory
// of every heap goes back to the kernel, the free tops of the compile pool's
// threads' heaps as well (quorel::release_pool_memory).
void release_memory_after_request();

// The layout pass the service's compilations run.
const quorel::LayoutDocumentFn& service_layout();

// The compiler driver with the service's layout pass.
CompileResult compile(const RequestHost& host);
// The same with another layout pass (tests drive the road with their own).
CompileResult compile(const RequestHost& host, const quorel::LayoutDocumentFn& layout);
// The service's compilation without the memo caches' eviction step, which
// the caller owes (`quorel::evict_memo_caches`) once it is done.
CompileResult compile_leaving_eviction(const RequestHost& host);

}  // namespace tarvel
