#include "tarvel/quorel/compiler.hpp"

#include "quorel/driver/layout_document.hpp"
#include "quorel/pdf/export_key.hpp"
#include "quorel/pdf/page_cache.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/svg/svg.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace tarvel {
namespace {

class LaidOut final : public CompiledDocument {
  public:
    explicit LaidOut(quorel::LaidOutDocument document) : document_(std::move(document)) {}

    std::size_t page_count() const override { return document_.pages.size(); }

    std::expected<std::vector<std::uint8_t>, CompilerDiagnostics> pdf() const override {
        // The editor asks again after every pause in typing, often for a
        // document that lays out as before: the same pages export to the same
        // bytes. A file is large, so only the last two are kept; failures are
        // not kept.
        using Bytes = quorel::Rc<const std::vector<std::uint8_t>>;
        static quorel::NoDestructor<quorel::MemoCache<Bytes>> kept_exports(2);
        const quorel::pdf::PdfExportOptions options = quorel::pdf::pdf_default_options();
        const quorel::Hash128 key = quorel::pdf::export_key(document_, options);
        if (std::optional<Bytes> hit = kept_exports->lookup(key)) return **hit;
        // An edit changes a few pages: the others are replayed as converted.
        static quorel::NoDestructor<quorel::pdf::PageCache> kept_pages;
        auto bytes = quorel::pdf::pdf(document_, options, *kept_pages);
        if (!bytes) return std::unexpected(std::move(bytes).error());
        const Bytes kept = quorel::make_rc<const std::vector<std::uint8_t>>(std::move(*bytes));
        kept_exports->run(key, [&] { return kept; });
        return *kept;
    }

    std::expected<std::string, CompilerDiagnostics> svg_of_first_page() const override {
        // The exporter itself never fails; a document without pages is
        // answered before it is asked.
        if (document_.pages.empty()) return std::unexpected(CompilerDiagnostics{});
        return quorel::svg::svg(document_.pages.front());
    }

  private:
    quorel::LaidOutDocument document_;
};

}  // namespace

const quorel::LayoutDocumentFn& service_layout() {
    static const quorel::LayoutDocumentFn layout(&quorel::layout_document);
    return layout;
}

CompileResult compile(const RequestHost& host) {
    return compile(host, service_layout());
}

CompileResult compile(const RequestHost& host, const quorel::LayoutDocumentFn& layout) {
    quorel::WithWarnings<quorel::LaidOutDocument> result = quorel::compile(host, layout);
    CompileResult out{std::unexpected(CompilerDiagnostics{}), std::move(result.warnings)};
    if (!result.output) {
        out.document = std::unexpected(std::move(result.output).error());
    } else {
        out.document = std::make_unique<LaidOut>(std::move(*result.output));
    }
    return out;
}

}  // namespace tarvel
