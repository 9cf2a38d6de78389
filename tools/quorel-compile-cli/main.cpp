// quorel-compile: sends a compile request to the compile service, exactly as
// the front end would, and writes the reply.
//
//   quorel-compile IN.qrl -o OUT.pdf|OUT.svg [--warnings] [--file NAME=PATH ...]
// The files in the media/ folder beside IN.qrl come with it under their names there.
//   quorel-compile --request REQ.json [--warnings-json]
//   quorel-compile [--resources DIR] --eval IN.qrl [--file NAME=PATH ...]
//   quorel-compile --realize IN.qrl
//   quorel-compile --cellgrid IN.qrl
//   quorel-compile --layout IN.qrl
//   quorel-compile --describe-font FILE
//   quorel-compile --parse IN.qrl
//   quorel-compile --image-info FILE [--bytes] [--format VALUE]
//   quorel-compile IN.qrl -o OUT.pdf [--validator NAME] [--untagged] [--file NAME=PATH ...]
//   quorel-compile --tag-tree IN.qrl [--converted] [--validator NAME] [--file NAME=PATH ...]
//   quorel-compile --features html --html IN.qrl [--file NAME=PATH ...]
//
// `--features NAME[,NAME]`, before the mode, gives `--eval`, `--realize`,
// `--layout` and `--html` a standard library with those features (`html`:
// the `html` module).
//
// `--html` compiles the file for HTML output and writes the document of the
// last pass to standard output; warnings and errors go to standard error, and
// after an error nothing is written.
//
// A compilation gets the application's resource directory, where the compile
// service finds the template fonts: by default the `fonts/` folder the build
// installs beside the program; `--resources DIR` names another one.
//
// `--parse` parses the file as markup and prints each syntax error as
// "LINE:COLUMN: MESSAGE" (both from 1), exiting with 1 when there is any.
//
// `--eval` evaluates the file as the main source on the compile service's
// host (the standard library, the process fonts, the package store) and
// prints the repr of its content, then its warnings. `--file` attaches
// files as a compile request does (names under media/).
//
// `--warnings` prints the compilation's warnings to standard error in the
// error format ("warning: ...", "  at ...", "  hint: ..."), before the error
// text of a failed compilation.
//
// `--realize` evaluates the file and realizes its content as the pages of a
// document, one line per pair: the content's repr on one line (tags as
// `tag(start: NAME)` or `tag(end)`, styled content with its style entries),
// then ` with [ENTRIES]` when the pair's chain holds entries, outermost
// first: `element.field: DEBUG`, `show` or `revoke(N)`.
//
// `--cellgrid` realizes the file as `--realize` does and prints, for each
// grid among the realized content whose cell grid was resolved, `grid C x R`
// (with ` gutter` when it has gutter), then one line per slot in row order,
// `X,Y cell CSxRS breakable|fixed body=TEXT` or `X,Y merged PX,PY`, then
// `hline|vline INDEX START END|none before|after`, `header START END level L
// short|long once|repeat` and `footer START END once|repeat`, as the cell
// grid stores them (slots and lines in content coordinates; header and
// footer ranges in track coordinates when there is gutter).
//
// `--layout` compiles the file into pages with the compile entry and prints
// each page as `page N: W x H pt, number L`, then the items of its frame, one
// per line, indented two spaces per group level, positions relative to the
// parent: `group X Y: W x H`, `text X Y: "TEXT" SIZEpt`, `shape X Y:
// line|rect|curve`, `image X Y: W x H`, `link X Y: W x H`, `tag start
// ELEMENT X Y`, `tag end X Y` (lengths in pt with two decimals). Warnings and
// errors go to standard error; errors make the exit status 1.
//
// `--describe-font` prints what font selection knows of each face of a font
// file or collection, one line per face:
//   INDEX: FAMILY | STYLE WEIGHT STRETCH | FLAGS | COUNT code points
// or `INDEX: none` for a face without a description.
//
// `--image-info` builds an image element from the file's path (or, with
// `--bytes`, from its bytes), with `format` set to the code VALUE when given,
// loads it as layout would and prints
//   raster FORMAT WxH LAYOUT dpi=D orientation=O icc=N
// (`-` for what is absent; N is the profile's byte count), `svg WxH` (in user
// units), `pdf page N/COUNT WxH` (in points), or the error; warnings go to standard error. The
// image's folder is the project's root, from which an SVG's linked images are read.
//
// `--validator NAME` (a validator's display name, "None" … "PDF/A-4e")
// compiles as `--layout` does and exports the PDF with the default options
// and that validator; errors go to standard error as the service writes
// them, with exit status 1 and no file. `--untagged` exports the same way
// without tags.
//
// `--tag-tree` compiles the same way and prints the tree of tag groups a
// tagged export builds (see `tag_tree_text`), then the errors it collected;
// errors make the exit status 1. With `--converted` the tree is printed as
// the page conversion leaves it, with the marked content, annotations and
// boxes.
//
// On an error reply the error text goes to standard error and the exit
// status is 1.

#include "cli_support.hpp"
#include "html_view.hpp"
#include "image_info.hpp"
#include "layout_view.hpp"
#include "realize_view.hpp"
#include "tarvel/compile_command.hpp"
#include "tarvel/quorel/compile_document.hpp"
#include "tarvel/quorel/error_report.hpp"
#include "tarvel/quorel/font_set.hpp"
#include "tarvel/quorel/request_host.hpp"

#include "quorel/diag/sink.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/pdf/tagging.hpp"
#include "quorel/syntax/file_id.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/syntax/source_file.hpp"
#include "quorel/text/font/face_description.hpp"
#include "quorel/utils/base64.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/process_memory.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace quorel_cli {

// Writes diagnostics to standard error as the compile service writes errors,
// a warning's block opening with "warning: ".
void print_report(std::span<const tarvel::ReportDiagnostic> report) {
    if (report.empty()) return;
    std::string text;
    for (const tarvel::ReportDiagnostic& entry : report) {
        if (!text.empty()) text += "\n\n";
        text += tarvel::format_diagnostic(entry);
    }
    std::cerr << text << "\n";
}

void report_diagnostics(const quorel::syntax::SourceFile& main,
                        std::span<const quorel::Diagnostic> diagnostics) {
    std::vector<tarvel::ReportDiagnostic> report;
    for (const quorel::Diagnostic& d : diagnostics) {
        tarvel::ReportDiagnostic entry;
        entry.warning = d.severity == quorel::Severity::warning;
        entry.message = d.message.str();
        for (const auto& hint : d.hints) entry.hints.push_back(hint.str());
        if (auto range = main.range_of(d.span))
            entry.location = tarvel::place_in_text(std::string(tarvel::RequestHost::main_path),
                                                   main.text(), range->first);
        report.push_back(std::move(entry));
    }
    print_report(report);
}

void report_host_diagnostics(const tarvel::RequestHost& host,
                             std::span<const quorel::Diagnostic> diagnostics) {
    print_report(tarvel::report_diagnostics(host, diagnostics));
}

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quorel_cli

namespace {

using quorel_cli::print_report;
using quorel_cli::read_file;
using quorel_cli::report_diagnostics;
using quorel_cli::report_host_diagnostics;

std::string base64(std::string_view bytes);

// A project's pictures and data sit in media/ beside its source (as an export bundle has
// them): they come with the request under their names there, unless --file gave one already.
// Only regular files count; the walk does not follow links out of the folder.
// `raw_files` receives them as bytes, for the exports that compile without a request,
// and `files`, when given, base64-encoded for a request (both hold the same names).
bool attach_project_media(const std::string& input, tarvel::RequestFiles& raw_files,
                          nlohmann::json* files) {
    namespace fs = std::filesystem;
    constexpr std::size_t kMaxFiles = 10000;
    std::error_code error;
    const fs::path folder = fs::path(input).parent_path() / "media";
    if (!fs::is_directory(folder, error)) return true;
    std::size_t count = 0;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, error), end;
         !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
        if (++count > kMaxFiles) {
            std::cerr << "quorel-compile: more than " << kMaxFiles << " files in "
                      << folder.string() << "\n";
            return false;
        }
        std::string name = "media/" + fs::relative(it->path(), folder, error).generic_string();
        if (error || raw_files.contains(name)) continue;
        auto bytes = read_file(it->path().string());
        if (!bytes) {
            std::cerr << "quorel-compile: cannot read " << it->path().string() << "\n";
            return false;
        }
        if (files) (*files)[name] = base64(*bytes);
        raw_files[name] = std::vector<std::uint8_t>(bytes->begin(), bytes->end());
    }
    if (error) {
        std::cerr << "quorel-compile: cannot read " << folder.string() << ": " << error.message()
                  << "\n";
        return false;
    }
    return true;
}

std::string base64(std::string_view bytes) {
    return quorel::base64_encode(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

int usage() {
    std::cerr << "usage: quorel-compile [--resources DIR] IN.qrl -o OUT.pdf|OUT.svg [--warnings] "
                 "[--file NAME=PATH ...]\n"
                 "       quorel-compile [--resources DIR] --request REQ.json [--warnings-json]\n"
                 "       quorel-compile [--resources DIR] --eval IN.qrl [--file NAME=PATH ...]\n"
                 "       quorel-compile --realize IN.qrl\n"
                 "       quorel-compile --cellgrid IN.qrl\n"
                 "       quorel-compile --layout IN.qrl\n"
                 "       quorel-compile --describe-font FILE\n"
                 "       quorel-compile --parse IN.qrl\n"
                 "       quorel-compile --image-info FILE [--bytes] [--format VALUE]\n"
                 "       quorel-compile --features html --html IN.qrl [--file NAME=PATH ...]\n"
                 "       quorel-compile [--resources DIR] IN.qrl -o OUT.pdf [--validator NAME] "
                 "[--untagged] [--file NAME=PATH ...]\n"
                 "       quorel-compile [--resources DIR] --tag-tree IN.qrl [--converted] "
                 "[--validator NAME] [--file NAME=PATH ...]\n";
    return 2;
}

// The resource directory of the compilations: the template fonts the build
// installs, unless the command line names another folder.
std::filesystem::path default_resources() {
#ifdef TARVEL_TEMPLATE_FONTS_DIR
    return TARVEL_TEMPLATE_FONTS_DIR;
#else
    return {};
#endif
}

// Prints the syntax errors of the text parsed as markup.
int parse_file(const std::string& text) {
    auto id = quorel::syntax::FileId::intern(std::nullopt,
                                             quorel::syntax::ProjectPath::normalize("/main.qrl"));
    if (!id) {
        std::cerr << "quorel-compile: " << id.error().view() << "\n";
        return 2;
    }
    quorel::syntax::SourceFile source(*id, quorel::SharedString(text));
    int errors = 0;
    for (const auto& error : source.root().collect_errors()) {
        ++errors;
        auto range = source.range_of(error.span);
        std::size_t offset = range ? range->first : 0;
        auto line = source.line_index().byte_to_line(offset);
        auto column = source.line_index().byte_to_column(offset);
        std::cout << (line ? *line + 1 : 0) << ':' << (column ? *column + 1 : 0) << ": "
                  << error.message.view() << "\n";
    }
    return errors == 0 ? 0 : 1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Prints the repr of the file's content, or its errors as the compile
// service writes them. The host is the service's own, with the process font
// set and the package store.
int eval_file(const std::string& text, const std::filesystem::path& resources,
              const quorel::StandardLibrary& library, tarvel::RequestFiles files = {}) {
    const tarvel::RequestHost host(text, std::move(files), tarvel::process_fonts(resources),
                                   tarvel::process_package_directory(), &library);
    quorel::DiagnosticSink sink;
    quorel::TraceTarget trace;
    quorel::NestingRoute route(nullptr, std::nullopt, 0);
    auto module = quorel::eval::eval_source(quorel::process_routines(), host, trace, sink, route,
                                            *host.source(host.main_file()));
    if (module) {
        std::cout << quorel::repr_value(quorel::Value(module->content())).view() << "\n";
        report_host_diagnostics(host, sink.warnings().as_span());
        return 0;
    }
    report_host_diagnostics(host, module.error().as_span());
    return 1;
}

// Compiles the file for HTML and writes the document, or nothing after an
// error.
int html_file(const std::string& text, tarvel::RequestFiles files,
              const std::filesystem::path& resources, const quorel::StandardLibrary& library) {
    const tarvel::RequestHost host(text, std::move(files), tarvel::process_fonts(resources),
                                   tarvel::process_package_directory(), &library);
    quorel::WithWarnings<std::string> result = quorel_cli::compile_html(host);
    if (result.output) std::cout << *result.output;
    report_host_diagnostics(host, result.warnings.as_span());
    if (!result.output) {
        report_host_diagnostics(host, result.output.error().as_span());
        return 1;
    }
    return 0;
}

// The library with the named features (comma-separated), or none after
// reporting an unknown name.
std::optional<quorel::StandardLibrary> library_with_features(const std::string& names) {
    quorel::InlineBitSet features;
    std::size_t start = 0;
    while (start <= names.size()) {
        std::size_t end = names.find(',', start);
        if (end == std::string::npos) end = names.size();
        const std::string name = names.substr(start, end - start);
        if (name != "html") {
            std::cerr << "quorel-compile: unknown feature `" << name << "`\n";
            return std::nullopt;
        }
        features.insert(quorel::html_feature);
        start = end + 1;
    }
    return quorel::build_standard_library(features);
}

const char* style_name(quorel::FontStyle style) {
    switch (style) {
        case quorel::FontStyle::Normal:
            return "normal";
        case quorel::FontStyle::Italic:
            return "italic";
        case quorel::FontStyle::Oblique:
            return "oblique";
    }
    return "normal";
}

std::string flag_words(quorel::FaceFlags flags) {
    static constexpr std::pair<quorel::FaceFlags, const char*> kWords[] = {
        {quorel::face_flag_monospace, "monospace"},
        {quorel::face_flag_serif, "serif"},
        {quorel::face_flag_math, "math"},
        {quorel::face_flag_variable, "variable"}};
    std::string out;
    for (const auto& [bit, word] : kWords) {
        if (!(flags & bit)) continue;
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out.empty() ? "-" : out;
}

// A file that is no font at all has no faces and prints "0: none".
int describe_font(const std::string& bytes) {
    std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    uint32_t count = std::max<uint32_t>(quorel::font_face_count(data), 1);
    for (uint32_t index = 0; index < count; ++index) {
        auto d = quorel::describe_face_data(data, index);
        if (!d) {
            std::cout << index << ": none\n";
            continue;
        }
        std::cout << index << ": " << d->family << " | " << style_name(d->variant.style) << ' '
                  << d->variant.weight.value << ' ' << d->variant.stretch.value << " | "
                  << flag_words(d->flags) << " | " << quorel::coverage_count(d->coverage)
                  << " code points\n";
    }
    return 0;
}

// --- Tagged exports ----------------------------------------------------------

// Writes the bytes to the output file; 0, or 2 when it cannot be written.
// Unbuffered: a stream would allocate its buffer, and a compile that used
// most of a bounded address space would end here in an uncaught bad_alloc.
int write_output(const std::string& output, const void* data, std::size_t size) {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool written = fd >= 0;
    for (std::size_t done = 0; written && done < size;) {
        const ssize_t n = ::write(fd, static_cast<const char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) {
        std::fputs("quorel-compile: cannot write ", stderr);
        std::fputs(output.c_str(), stderr);
        std::fputs("\n", stderr);
        return 2;
    }
    return 0;
}

// The NAME and the bytes of a `--file NAME=PATH` argument; none (with the
// message written) when it is malformed or cannot be read.
std::optional<std::pair<std::string, std::string>> file_argument(const std::string& spec) {
    auto eq = spec.find('=');
    if (eq == std::string::npos) {
        usage();
        return std::nullopt;
    }
    auto bytes = read_file(spec.substr(eq + 1));
    if (!bytes) {
        std::cerr << "quorel-compile: cannot read " << spec.substr(eq + 1) << "\n";
        return std::nullopt;
    }
    return std::pair{spec.substr(0, eq), std::move(*bytes)};
}

std::optional<quorel::pdf::PdfValidator> validator_named(std::string_view name) {
    for (uint8_t i = 0; i <= uint8_t(quorel::pdf::PdfValidator::PdfA4e); ++i) {
        const auto validator = quorel::pdf::PdfValidator(i);
        if (quorel::pdf::pdf_validator_name(validator) == name) return validator;
    }
    return std::nullopt;
}

int unknown_validator(std::string_view name) {
    std::cerr << "quorel-compile: unknown validator \"" << name << "\"\n";
    return 2;
}

// A compilation as `--layout` makes it, to be exported with the validator.
// Its errors are the caller's to report (after its warnings, where it prints
// them).
struct ValidatedCompile {
    ValidatedCompile(const std::string& text, tarvel::RequestFiles files,
                     const std::filesystem::path& resources, quorel::pdf::PdfValidator validator,
                     bool tagged = true)
        : host(text, std::move(files), tarvel::process_fonts(resources)),
          result(quorel::compile(host)) {
        options.conformance.validator = validator;
        options.tagged = tagged;
    }
    tarvel::RequestHost host;
    quorel::WithWarnings<quorel::LaidOutDocument> result;
    quorel::pdf::PdfExportOptions options = quorel::pdf::pdf_default_options();
};

// With `print_warnings`, the compilation's warnings and then the export's go
// to standard error before any error, as the compile service gives them.
int export_validated(const std::string& text, tarvel::RequestFiles files,
                     const std::filesystem::path& resources, quorel::pdf::PdfValidator validator,
                     bool tagged, bool print_warnings, const std::string& output) {
    const ValidatedCompile compiled(text, std::move(files), resources, validator, tagged);
    const tarvel::RequestHost& host = compiled.host;
    quorel::DiagnosticList warnings = compiled.result.warnings;
    auto print = [&](const quorel::DiagnosticList* errors) {
        if (print_warnings) {
            const std::vector<std::string> texts =
                tarvel::format_compile_warnings(host, warnings.as_span());
            for (std::size_t i = 0; i < texts.size(); ++i)
                std::cerr << (i > 0 ? "\n" : "") << texts[i] << "\n";
            if (errors && !texts.empty()) std::cerr << "\n";
        }
        if (errors) report_host_diagnostics(host, errors->as_span());
    };
    if (!compiled.result.output) {
        print(&compiled.result.output.error());
        return 1;
    }
    // As the service's one-shot export does: what the layout passes freed on
    // the pool's threads, which the export would not reuse, goes back first.
    quorel::release_freed_memory();
    quorel::DiagnosticList exported;
    auto bytes = quorel::pdf::pdf(*compiled.result.output, compiled.options, &exported);
    if (!bytes) {
        print(&bytes.error());
        return 1;
    }
    for (const quorel::Diagnostic& warning : exported) warnings.push_back(warning);
    print(nullptr);
    return write_output(output, bytes->data(), bytes->size());
}

int tag_tree_file(const std::string& text, tarvel::RequestFiles files,
                  const std::filesystem::path& resources, quorel::pdf::PdfValidator validator,
                  bool converted) {
    const ValidatedCompile compiled(text, std::move(files), resources, validator);
    const tarvel::RequestHost& host = compiled.host;
    if (!compiled.result.output) {
        report_host_diagnostics(host, compiled.result.output.error().as_span());
        return 1;
    }
    const auto main = host.source(host.main_file());
    auto position = [&](quorel::NodeSpan span) -> std::optional<std::string> {
        if (!main) return std::nullopt;
        auto range = main->range_of(span);
        if (!range) return std::nullopt;
        const tarvel::ReportLocation at = tarvel::place_in_text("", main->text(), range->first);
        return std::to_string(at.line) + ":" + std::to_string(at.column);
    };
    auto tree =
        converted ? quorel::pdf::converted_tag_tree_text(*compiled.result.output, compiled.options,
                                                         position)
                  : quorel::pdf::tag_tree_text(*compiled.result.output, compiled.options, position);
    if (!tree) {
        report_host_diagnostics(host, tree.error().as_span());
        return 1;
    }
    std::cout << tree->text << std::flush;
    if (tree->collected_errors.empty()) return 0;
    report_host_diagnostics(host, tree->collected_errors);
    return 1;
}

// Runs `body` on a compile thread of the process's service, as a compile
// request runs: with the stack that deep documents need.
int on_compile_thread(const std::function<int()>& body) {
    int status = 1;
    auto ran = tarvel::process_compile_service().run_on_pool([&] { status = body(); });
    if (!ran) {
        std::cerr << ran.error() << "\n";
        return 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // As the program does: compilations reuse the memory the last one freed.
    quorel::keep_freed_memory_for_reuse();
    quorel::make_thread_heaps_whole();
    // One run compiles one document: no later compilation reuses what a
    // layout pass replaced.
    quorel::set_memo_single_compilation(true);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::filesystem::path resources = default_resources();
    if (args.size() >= 2 && args[0] == "--resources") {
        resources = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    std::optional<quorel::StandardLibrary> featured;
    if (args.size() >= 2 && args[0] == "--features") {
        featured = library_with_features(args[1]);
        if (!featured) return 2;
        args.erase(args.begin(), args.begin() + 2);
    }
    const quorel::StandardLibrary& library = featured ? *featured : quorel::default_library();
    if (args.empty()) return usage();

    if (args[0] == "--html") {
        if (!library.features().contains(quorel::html_feature)) {
            std::cerr << "quorel-compile: --html needs --features html\n";
            return 2;
        }
        if (args.size() < 2) return usage();
        tarvel::RequestFiles files;
        for (std::size_t i = 2; i < args.size(); ++i) {
            if (args[i] != "--file" || i + 1 == args.size()) return usage();
            const std::string& spec = args[++i];
            auto eq = spec.find('=');
            if (eq == std::string::npos) return usage();
            auto bytes = read_file(spec.substr(eq + 1));
            if (!bytes) {
                std::cerr << "quorel-compile: cannot read " << spec.substr(eq + 1) << "\n";
                return 2;
            }
            files[spec.substr(0, eq)] = std::vector<std::uint8_t>(bytes->begin(), bytes->end());
        }
        auto text = read_file(args[1]);
        if (!text) {
            std::cerr << "quorel-compile: cannot read " << args[1] << "\n";
            return 2;
        }
        return on_compile_thread(
            [&] { return html_file(*text, std::move(files), resources, library); });
    }

    if (args[0] == "--parse") {
        if (args.size() != 2) return usage();
        auto text = read_file(args[1]);
        if (!text) {
            std::cerr << "quorel-compile: cannot read " << args[1] << "\n";
            return 2;
        }
        return parse_file(*text);
    }

    if (args[0] == "--request") {
        // `--warnings-json` writes the warnings to standard error as one JSON list of their texts.
        bool warnings_json = args.size() == 3 && args[2] == "--warnings-json";
        if (args.size() != 2 && !warnings_json) return usage();
        auto text = read_file(args[1]);
        if (!text) {
            std::cerr << "quorel-compile: cannot read " << args[1] << "\n";
            return 2;
        }
        std::vector<std::string> warnings;
        auto reply = tarvel::compile_quorel_command(std::move(*text), resources, &warnings);
        if (warnings_json)
            std::cerr << nlohmann::json(warnings).dump(-1, ' ', true,
                                                       nlohmann::json::error_handler_t::replace)
                      << "\n";
        if (!reply) {
            std::cerr << reply.error() << "\n";
            return 1;
        }
        std::fwrite(reply->bytes.data(), 1, reply->bytes.size(), stdout);
        return 0;
    }

    if (args[0] == "--eval") {
        if (args.size() < 2) return usage();
        auto text = read_file(args[1]);
        if (!text) {
            std::cerr << "quorel-compile: cannot read " << args[1] << "\n";
            return 2;
        }
        // Attached files, named as a request names them (under media/).
        tarvel::RequestFiles files;
        for (std::size_t i = 2; i < args.size(); ++i) {
            if (args[i] != "--file" || i + 1 == args.size()) return usage();
            auto file = file_argument(args[++i]);
            if (!file) return 2;
            if (!tarvel::attached_name_allowed(file->first)) {
                std::cerr << "quorel-compile: only files in media/ can come with a document\n";
                return 2;
            }
            files[file->first] =
                std::vector<std::uint8_t>(file->second.begin(), file->second.end());
        }
        return on_compile_thread(
            [&] { return eval_file(*text, resources, library, std::move(files)); });
    }

    if (args[0] == "--realize") {
        if (args.size() != 2) return usage();
        auto text = read_file(args[1]);
        if (!text) {
            std::cerr << "quorel-compile: cannot read " << args[1] << "\n";
            return 2;
        }
        return on_compile_thread([&] { return quorel_cli::realize_file(*text, library, false); });
    }

    if (args[0] == "--cellgrid") {
        if (args.size() != 2) return usage();
        auto text = read_file(args[1]);
        if (!text) {
            std::cerr << "quorel-compile: cannot read " << args[1] << "\n";
            return 2;
        }
        return on_compile_thread([&] { return quorel_cli::realize_file(*text, library, true); });
    }

    if (args[0] == "--layout") {
        if (args.size() != 2) return usage();
        auto text = read_file(args[1]);
        if (!text) {
            std::cerr << "quorel-compile: cannot read " << args[1] << "\n";
            return 2;
        }
        return on_compile_thread(
            [&] { return quorel_cli::layout_file(*text, resources, library); });
    }

    if (args[0] == "--tag-tree" && args.size() >= 2) {
        quorel::pdf::PdfValidator validator = quorel::pdf::PdfValidator::None;
        tarvel::RequestFiles files;
        bool converted = false;
        for (std::size_t i = 2; i < args.size(); ++i) {
            if (args[i] == "--converted") {
                converted = true;
            } else if (args[i] == "--validator" && i + 1 < args.size()) {
                auto named = validator_named(args[++i]);
                if (!named) return unknown_validator(args[i]);
                validator = *named;
            } else if (args[i] == "--file" && i + 1 < args.size()) {
                auto file = file_argument(args[++i]);
                if (!file) return 2;
                files[file->first] =
                    std::vector<std::uint8_t>(file->second.begin(), file->second.end());
            } else {
                return usage();
            }
        }
        auto text = read_file(args[1]);
        if (!text) {
            std::cerr << "quorel-compile: cannot read " << args[1] << "\n";
            return 2;
        }
        if (!attach_project_media(args[1], files, nullptr)) return 2;
        return on_compile_thread([&] {
            return tag_tree_file(*text, std::move(files), resources, validator, converted);
        });
    }

    if (args[0] == "--image-info" && args.size() >= 2) {
        bool as_bytes = false;
        std::optional<std::string> format;
        for (std::size_t i = 2; i < args.size(); ++i) {
            if (args[i] == "--bytes") {
                as_bytes = true;
            } else if (args[i] == "--format" && i + 1 < args.size()) {
                format = args[++i];
            } else {
                return usage();
            }
        }
        return quorel_cli::image_info(args[1], as_bytes, format);
    }
    if (args[0] == "--describe-font") {
        if (args.size() != 2) return usage();
        auto bytes = read_file(args[1]);
        if (!bytes) {
            std::cerr << "quorel-compile: cannot read " << args[1] << "\n";
            return 2;
        }
        return describe_font(*bytes);
    }

    std::string input, output;
    std::optional<quorel::pdf::PdfValidator> validator;
    bool untagged = false;
    bool print_warnings = false;
    nlohmann::json files = nlohmann::json::object();
    tarvel::RequestFiles raw_files;  // the same, for a validated export
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--warnings") {
            print_warnings = true;
        } else if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else if (args[i] == "--validator" && i + 1 < args.size()) {
            validator = validator_named(args[++i]);
            if (!validator) return unknown_validator(args[i]);
        } else if (args[i] == "--untagged") {
            untagged = true;
        } else if (args[i] == "--file" && i + 1 < args.size()) {
            auto file = file_argument(args[++i]);
            if (!file) return 2;
            files[file->first] = base64(file->second);
            raw_files[file->first] =
                std::vector<std::uint8_t>(file->second.begin(), file->second.end());
        } else if (input.empty() && !args[i].starts_with("-")) {
            input = args[i];
        } else {
            return usage();
        }
    }
    if (input.empty() || output.empty()) return usage();
    auto source = read_file(input);
    if (!source) {
        std::cerr << "quorel-compile: cannot read " << input << "\n";
        return 2;
    }
    if (!attach_project_media(input, raw_files, &files)) return 2;
    if (validator || untagged)
        return on_compile_thread([&] {
            return export_validated(*source, std::move(raw_files), resources,
                                    validator.value_or(quorel::pdf::PdfValidator::None), !untagged,
                                    print_warnings, output);
        });

    // The request's text is the one copy of the source the compile starts
    // from: the file's bytes and the request object go before it runs.
    std::string request_text;
    {
        const nlohmann::json request = {{"source", std::move(*source)},
                                        {"format", ends_with(output, ".svg") ? "svg" : "pdf"},
                                        {"files", std::move(files)}};
        source.reset();
        request_text = request.dump();
    }
    std::vector<std::string> warnings;
    auto reply = tarvel::compile_quorel_command(std::move(request_text), resources,
                                                print_warnings ? &warnings : nullptr);
    for (std::size_t i = 0; i < warnings.size(); ++i)
        std::cerr << (i > 0 ? "\n" : "") << warnings[i] << "\n";
    if (!reply) {
        if (!warnings.empty()) std::cerr << "\n";
        std::cerr << reply.error() << "\n";
        return 1;
    }
    return write_output(output, reply->bytes.data(), reply->bytes.size());
}
