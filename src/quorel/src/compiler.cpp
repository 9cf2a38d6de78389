#include "tarvel/quorel/compiler.hpp"

#include <deque>
#include <mutex>

#include "quorel/driver/layout_document.hpp"
#include "quorel/driver/pool_memory.hpp"
#include "quorel/pdf/export_key.hpp"
#include "quorel/pdf/page_cache.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/svg/svg.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/process_memory.hpp"
#include "quorel/utils/timing.hpp"
#include "quorel/visualize/image/svg.hpp"

namespace tarvel {
namespace {

void append(CompilerDiagnostics& to, const quorel::DiagnosticList& more) {
    for (const quorel::Diagnostic& diagnostic : more) to.push_back(diagnostic);
}

class LaidOut final : public CompiledDocument {
  public:
    explicit LaidOut(quorel::LaidOutDocument document) : document_(std::move(document)) {}

    std::size_t page_count() const override { return document_.pages.size(); }

    std::expected<tarvel::OutputBytes, CompilerDiagnostics> pdf(
        CompilerDiagnostics& warnings) const override {
        // The editor asks again after every pause in typing, often for a
        // document that lays out as before: the same pages export to the same
        // bytes, with the same warnings. A file is large, so only the last two
        // are kept, and given shared; failures are not kept.
        struct Kept {
            OutputBytes bytes;
            quorel::DiagnosticList warnings;
        };
        static quorel::NoDestructor<quorel::MemoCache<Kept>> kept_exports(2);
        const quorel::pdf::PdfExportOptions options = quorel::pdf::pdf_default_options();
        if (quorel::memo_single_compilation()) {
            // A process that compiles once exports once: what would be kept
            // for the next export (every page's recording, the file) is not,
            // and each page's recording goes as soon as it is replayed. The
            // layout passes freed much that stays resident in the heaps of
            // the threads that made it, which the export does not reuse: it
            // is handed back to the kernel first.
            quorel::release_freed_memory();
            quorel::DiagnosticList found;
            auto bytes = quorel::pdf::pdf(document_, options, &found);
            append(warnings, found);
            if (!bytes) return std::unexpected(std::move(bytes).error());
            return std::move(*bytes);
        }
        std::optional<quorel::TimingScope> keying(std::in_place, "pdf: export key");
        const quorel::Hash128 key = quorel::pdf::export_key(document_, options);
        keying.reset();
        if (std::optional<Kept> hit = kept_exports->lookup(key)) {
            append(warnings, hit->warnings);
            return hit->bytes;
        }
        // An edit changes a few pages: the others are replayed as converted.
        static quorel::NoDestructor<quorel::pdf::PageCache> kept_pages;
        quorel::DiagnosticList found;
        auto bytes = quorel::pdf::pdf(document_, options, *kept_pages, &found);
        append(warnings, found);
        if (!bytes) return std::unexpected(std::move(bytes).error());
        const Kept kept{OutputBytes(std::move(*bytes)), found};
        kept_exports->run(key, [&] { return kept; });
        // The files made here, as many as are kept, newest last: the one
        // that falls out goes back to the writer once nothing reads it (the
        // reply that carried it is gone and the kept exports let it go), and
        // a later file is written over its memory.
        struct Made {
            std::mutex lock;
            std::deque<OutputBytes> files;
        };
        static quorel::NoDestructor<Made> made;
        OutputBytes out_of_use;
        {
            std::lock_guard hold(made->lock);
            made->files.push_back(kept.bytes);
            if (made->files.size() > 2) {
                out_of_use = std::move(made->files.front());
                made->files.pop_front();
            }
        }
        if (out_of_use.unique()) kept_pages->give_back_file(std::move(out_of_use).take());
        return kept.bytes;
    }

    std::expected<std::string, CompilerDiagnostics> svg_of_first_page(
        CompilerDiagnostics& warnings) const override {
        // The exporter itself never fails; a document without pages is
        // answered before it is asked.
        if (document_.pages.empty()) return std::unexpected(CompilerDiagnostics{});
        quorel::DiagnosticList found;
        std::string text = quorel::svg::svg(document_.pages.front(), &found);
        append(warnings, found);
        return text;
    }

  private:
    quorel::LaidOutDocument document_;
};

}  // namespace

void start_library_threads() {
    // Only a bounded address space runs out before the threads can start;
    // without a bound they start at the first SVG a document draws, and a
    // document without one spares their ~9 MiB (code, stacks, fontconfig's
    // setup) and their start.
    if (quorel::address_space_bound()) quorel::start_svg_renderer_threads();
}

void release_memory_after_request() {
    // A process that compiles once exports after the reply, beside this:
    // its heaps keep their settings, and only their free memory goes back.
    if (quorel::memo_single_compilation()) {
        quorel::release_freed_memory();
        return;
    }
    quorel::release_pool_memory();
}

const quorel::LayoutDocumentFn& service_layout() {
    static const quorel::LayoutDocumentFn layout(&quorel::layout_document);
    return layout;
}

CompileResult compile(const RequestHost& host) {
    return compile(host, service_layout());
}

namespace {

CompileResult compile_result(quorel::WithWarnings<quorel::LaidOutDocument> result) {
    CompileResult out{std::unexpected(CompilerDiagnostics{}), std::move(result.warnings)};
    if (!result.output) {
        out.document = std::unexpected(std::move(result.output).error());
    } else {
        out.document = std::make_unique<LaidOut>(std::move(*result.output));
    }
    return out;
}

}  // namespace

CompileResult compile(const RequestHost& host, const quorel::LayoutDocumentFn& layout) {
    return compile_result(quorel::compile(host, layout));
}

CompileResult compile_leaving_eviction(const RequestHost& host) {
    bool owes_eviction = true;
    CompileResult result =
        compile_result(quorel::compile_leaving_eviction(host, service_layout(), &owes_eviction));
    result.owes_eviction = owes_eviction;
    return result;
}

}  // namespace tarvel
