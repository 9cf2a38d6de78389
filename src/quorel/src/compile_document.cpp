#include "tarvel/quorel/compile_document.hpp"

#include "tarvel/quorel/error_report.hpp"
#include "tarvel/quorel/font_set.hpp"

namespace tarvel {
namespace {

constexpr std::string_view media_prefix = "media/";

bool allowed_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '.' || c == '_';
}

std::vector<std::uint8_t> utf8_bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

bool attached_name_allowed(std::string_view name) {
    if (name.size() <= media_prefix.size() || !name.starts_with(media_prefix)) return false;
    std::string_view rest = name.substr(media_prefix.size());
    if (rest.find_first_not_of('.') == std::string_view::npos) return false;
    // Every byte of a non-ASCII character is >= 0x80 and so refused here.
    for (char c : rest)
        if (!allowed_character(c)) return false;
    return true;
}

std::string format_compile_errors(const RequestHost& host, std::span<const CompilerDiagnostic> diagnostics) {
    std::vector<ReportDiagnostic> report;
    report.reserve(diagnostics.size());
    for (const auto& diagnostic : diagnostics) {
        ReportDiagnostic entry{diagnostic.severity == CompilerDiagnostic::Severity::warning,
                               diagnostic.message, diagnostic.hints, std::nullopt};
        if (!entry.warning && !diagnostic.span.is_detached()) {
            if (auto source = host.locate(diagnostic.span))
                entry.location = place_in_text(std::move(source->path), *source->text, source->start);
        }
        report.push_back(std::move(entry));
    }
    return format_compile_errors(report);
}

DocumentReply compile_document(DocumentRequest request) {
    return compile_document(std::move(request), Compiler(&compile));
}

DocumentReply compile_document(DocumentRequest request, const Compiler& compiler) {
    for (const auto& [name, bytes] : request.files) {
        if (!attached_name_allowed(name))
            return std::unexpected("The file \"" + name +
                                   "\" is not allowed: only files in media/ can come with a document.");
    }
    const FontSet& fonts = process_fonts(request.resource_dir);
    RequestHost host(std::move(request.source), std::move(request.files), fonts);

    CompileResult result = compiler(host);
    if (!result.document) return std::unexpected(format_compile_errors(host, result.document.error()));
    if (*result.document == nullptr) return std::unexpected(std::string(generic_compile_failure));
    const CompiledDocument& document = **result.document;

    if (request.svg) {
        if (document.page_count() == 0) return std::unexpected(std::string("The document has no page."));
        return utf8_bytes(document.svg_of_first_page());
    }
    auto pdf = document.pdf();
    if (!pdf) return std::unexpected(format_compile_errors(host, pdf.error()));
    return std::move(*pdf);
}

}  // namespace tarvel
