#include "tarvel/quorel/compiler.hpp"

#include "quorel/driver/layout_document.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/svg/svg.hpp"

namespace tarvel {
namespace {

class LaidOut final : public CompiledDocument {
public:
    explicit LaidOut(quorel::LaidOutDocument document) : document_(std::move(document)) {}

    std::size_t page_count() const override { return document_.pages.size(); }

    std::expected<std::vector<std::uint8_t>, CompilerDiagnostics> pdf() const override {
        auto bytes = quorel::pdf::pdf(document_, quorel::pdf::pdf_default_options());
        if (!bytes) return std::unexpected(std::move(bytes).error());
        return std::move(*bytes);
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

CompileResult compile(const RequestHost& host) { return compile(host, service_layout()); }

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
