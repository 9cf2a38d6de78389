#pragma once
// The compile entry: the main source evaluated once, then laid out in passes
// until the introspection a pass relied on answers the same of the pages it
// produced, at most five times.
#include <functional>
#include <optional>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/visualize/paint.hpp"

namespace quorel {

// What one layout pass produces (its pages, the document's metadata and the
// index of the pages, which the next pass reads) is the library's
// `LaidOutDocument`, so that the exporters need not depend on the driver.
struct LaidOutDocument;  // layout/laid_out_document.hpp

template <class T>
struct WithWarnings {
    DiagResult<T> output;
    DiagnosticList warnings;
};

// One layout pass over the evaluated content.
using LayoutDocumentFn = std::function<DiagResult<LaidOutDocument>(
    PassContext& engine, const Content& content, StyleChain styles)>;

// The body of `compile`: warnings and delayed errors go into `sink`. The
// layout pass is a parameter, so that the loop can be driven by any pass.
DiagResult<LaidOutDocument> compile_until_stable(const CompileHost& host, const TraceTarget& trace,
                                                 DiagnosticSink& sink,
                                                 const LayoutDocumentFn& layout);

// The one error of a main file that cannot be loaded. For a file that is not
// valid UTF-8 and does not end in `.qrl`, hints suspect that the wrong file
// was named (and whether the `.qrl` file of the same name loads).
DiagnosticList mistyped_main_file_hint(const CompileHost& host, const FileLoadError& error,
                                       FileId main);

// Errors with the same span and message after the first are dropped.
DiagnosticList deduplicate_diagnostics(DiagnosticList errors);

// The whole compilation with the given layout pass: errors deduplicated,
// warnings as the sink kept them. Ends with an eviction step of the caches.
// With a plain function for a pass, outside a one-shot process, the last
// compilations are kept: one whose host answers every question they asked
// of it alike (sources, files, faces, the date) gives the kept result, and
// takes no eviction step, as it used no other entry.
WithWarnings<LaidOutDocument> compile(const CompileHost& host, const LayoutDocumentFn& layout);
// The same without the eviction step: the caller takes it
// (`evict_memo_caches`) once per compilation when it is done with the
// result, after its reply is on its way, say. `owes_eviction`, when given,
// tells whether it does (not after a kept compilation).
WithWarnings<LaidOutDocument> compile_leaving_eviction(const CompileHost& host,
                                                       const LayoutDocumentFn& layout,
                                                       bool* owes_eviction = nullptr);

}  // namespace quorel
