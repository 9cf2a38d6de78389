#include "tarvel/quorel/compile_document.hpp"

#include "tarvel/quorel/error_report.hpp"
#include "tarvel/quorel/font_set.hpp"

#include "quorel/utils/memo.hpp"
#include "quorel/utils/process_memory.hpp"
#include "quorel/utils/thread_checker.hpp"

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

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

// The document the compiler made, exported; the export's warnings are added
// to the compilation's.
DocumentReply export_result(const RequestHost& host, CompileResult& result, bool svg_page) {
    if (!result.document)
        return std::unexpected(format_compile_errors(host, result.document.error().as_span()));
    if (*result.document == nullptr) return std::unexpected(std::string(generic_compile_failure));
    const CompiledDocument& document = **result.document;
    if (svg_page) {
        if (document.page_count() == 0)
            return std::unexpected(std::string("The document has no page."));
        auto svg = document.svg_of_first_page(result.warnings);
        if (!svg) return std::unexpected(format_compile_errors(host, svg.error().as_span()));
        return utf8_bytes(*svg);
    }
    auto pdf = document.pdf(result.warnings);
    if (!pdf) return std::unexpected(format_compile_errors(host, pdf.error().as_span()));
    return std::move(*pdf);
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

std::vector<ReportDiagnostic> report_diagnostics(const RequestHost& host,
                                                 std::span<const quorel::Diagnostic> diagnostics) {
    std::vector<ReportDiagnostic> report;
    report.reserve(diagnostics.size());
    for (const auto& diagnostic : diagnostics) {
        ReportDiagnostic entry{diagnostic.severity == quorel::Severity::warning,
                               diagnostic.message.str(),
                               {},
                               std::nullopt};
        for (const auto& hint : diagnostic.hints) entry.hints.push_back(hint.str());
        if (!diagnostic.span.is_detached()) entry.location = host.locate(diagnostic.span);
        report.push_back(std::move(entry));
    }
    return report;
}

std::string format_compile_errors(const RequestHost& host,
                                  std::span<const quorel::Diagnostic> diagnostics) {
    return format_compile_errors(report_diagnostics(host, diagnostics));
}

std::vector<std::string> format_compile_warnings(const RequestHost& host,
                                                 std::span<const quorel::Diagnostic> diagnostics) {
    return format_warnings(report_diagnostics(host, diagnostics));
}

namespace {

// A process's first request scans the fonts (about 25 ms): the main file is
// parsed meanwhile, the scan going to the pool. The parse stays on the
// calling thread, whose stack is the one deeply nested sources need. Under a
// bound on the address space the pool's threads are left unused.
RequestHost::ParsedMain parse_beside_font_scan(const DocumentRequest& request) {
    if (process_fonts_created() || tbb::this_task_arena::max_concurrency() < 2 ||
        quorel::address_space_bound())
        return RequestHost::parse_main(request.source);
    // The pool hands the scan to its thread and back unseen by the thread
    // checker: the folder's path and the scanned set are handed over.
    const char start = 0, done = 0;
    tbb::task_group scan;
    quorel::handed_over(&start);
    scan.run([&] {
        quorel::taken_over(&start);
        process_fonts(request.resource_dir);
        quorel::handed_over(&done);
    });
    RequestHost::ParsedMain parsed = RequestHost::parse_main(request.source);
    scan.wait();
    quorel::taken_over(&done);
    return parsed;
}

// `owes_eviction`: the compiler leaves the memo caches' eviction step to
// whoever drops the leftovers, so that after an edit of a long document its
// walk over the caches (~20 ms at 400 pages) follows the reply instead of
// preceding the export.
DocumentReply compile_and_export(DocumentRequest request, const Compiler& compiler,
                                 bool owes_eviction) {
    for (const auto& [name, bytes] : request.files) {
        if (!attached_name_allowed(name))
            return std::unexpected(
                "The file \"" + name +
                "\" is not allowed: only files in media/ can come with a document.");
    }
    RequestHost::ParsedMain parsed = parse_beside_font_scan(request);
    std::string().swap(request.source);  // the parsed file holds its own text
    const FontSet& fonts = process_fonts(request.resource_dir);
    struct Leftovers {
        Leftovers(RequestHost::ParsedMain parsed, RequestFiles files, const FontSet& fonts,
                  bool evict)
            : host(std::move(parsed), std::move(files), fonts), evict(evict) {}
        Leftovers(const Leftovers&) = delete;
        Leftovers& operator=(const Leftovers&) = delete;
        ~Leftovers() {
            if (evict) quorel::evict_memo_caches();
        }
        const RequestHost host;
        CompileResult result;
        bool evict;
    };
    auto kept = std::make_shared<Leftovers>(std::move(parsed), std::move(request.files), fonts,
                                            owes_eviction);
    // Handed to the caller on every way out (after the reply is made).
    struct HandOver {
        std::shared_ptr<Leftovers>& kept;
        std::shared_ptr<void>* to;
        ~HandOver() {
            if (to) *to = std::move(kept);
        }
    } hand_over{kept, request.leftovers};
    const RequestHost& host = kept->host;

    CompileResult& result = kept->result;
    result = compiler(host);
    kept->evict = owes_eviction && result.owes_eviction;
    DocumentReply reply = export_result(host, result, request.svg);
    // The export's warnings follow the compilation's.
    if (request.warnings)
        *request.warnings = format_compile_warnings(host, result.warnings.as_span());
    return reply;
}

}  // namespace

DocumentReply compile_document(DocumentRequest request) {
    return compile_and_export(std::move(request), Compiler(&compile_leaving_eviction), true);
}

DocumentReply compile_document(DocumentRequest request, const Compiler& compiler) {
    return compile_and_export(std::move(request), compiler, false);
}

}  // namespace tarvel
