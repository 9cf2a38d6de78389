// The `--image-info` listing (image_info.hpp).
#include "image_info.hpp"

#include "cli_support.hpp"

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/syntax/source_file.hpp"
#include "quorel/visualize/image/decoded.hpp"
#include "quorel/visualize/image/image_elem.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

namespace quorel_cli {

namespace {

// Serves the main file and the files of the image's folder, the project's
// root, read from disk.
class ImageInfoHost final : public quorel::CompileHost {
  public:
    // `file` is the id of the image being described and `bytes` its content, already read by the
    // caller. `root` must be an absolute folder, because later requests are joined to it.
    ImageInfoHost(quorel::syntax::SourceFile main, quorel::syntax::FileId file, quorel::Bytes bytes,
                  std::filesystem::path root)
        : main_(std::move(main)), file_(file), bytes_(std::move(bytes)), root_(std::move(root)) {}
    const quorel::StandardLibrary& library() const override { return quorel::default_library(); }
    quorel::FileId main_file() const override { return main_.id(); }
    quorel::FileLoadResult<quorel::syntax::SourceFile> source(quorel::FileId id) const override {
        // The one-line call built by `image_info` is the only source; a request for another one
        // ends as not found.
        if (id == main_.id()) return main_;
        return std::unexpected(quorel::FileLoadError{
            quorel::FileLoadError::NotFound{quorel::SharedString(id.path().text())}});
    }
    quorel::FileLoadResult<quorel::Bytes> file(quorel::FileId id) const override {
        // The image itself is answered from memory, before the path checks, so its file is not
        // read a second time.
        if (id == file_) return bytes_;
        const std::string& path = id.path().text();
        // A path that still begins with ".." after its slash is refused before it is joined to the
        // root.
        if (path.starts_with("/.."))
            return std::unexpected(quorel::FileLoadError{quorel::FileLoadError::AccessDenied{}});
        // The leading slash has to go: joining an absolute path with `/` would replace `root_`
        // instead of extending it.
        std::filesystem::path disk = root_ / path.substr(1);
        std::error_code ec;
        // Directories are sorted out before the read, so that they get their own error. The
        // `error_code` overload does not throw on a missing path; it gives false, and the failed
        // read below then reports not found.
        if (std::filesystem::is_directory(disk, ec))
            return std::unexpected(quorel::FileLoadError{quorel::FileLoadError::IsDirectory{}});
        if (auto data = read_file(disk.string()))
            return quorel::bytes_from_vector(std::vector<uint8_t>(data->begin(), data->end()));
        return std::unexpected(quorel::FileLoadError{
            quorel::FileLoadError::NotFound{quorel::SharedString(disk.string())}});
    }
    // No date is offered, so the listing does not depend on the day it runs.
    std::optional<quorel::HostDate> today(std::optional<int64_t>) const override {
        return std::nullopt;
    }
    const quorel::syntax::SourceFile& main() const { return main_; }

  private:
    quorel::syntax::SourceFile main_;
    quorel::syntax::FileId file_;
    quorel::Bytes bytes_;
    std::filesystem::path root_;
};

std::string fmt_fixed3(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

// Drops trailing zeros, then a bare point: 72.000 gives "72" and 96.520 gives "96.52". With three
// decimals present, the point stops the loop, so 300.000 becomes "300." and then "300", keeping
// its whole part.
std::string density_text(double dpi) {
    std::string text = fmt_fixed3(dpi);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

// Returns 2 when the file cannot be read or an id cannot be made, 1 when the format, the element
// or the image fails with diagnostics, and 0 once the line is printed.
int image_info(const std::string& path, bool as_bytes, const std::optional<std::string>& format) {
    auto data = read_file(path);
    if (!data) {
        std::cerr << "quorel-compile: cannot read " << path << "\n";
        return 2;
    }
    // The bare file name is enough, since the host's root is the folder that holds the file.
    const std::string name = std::filesystem::path(path).filename().string();
    // The call the element comes from, so that errors point into it.
    std::string call = "#image(" + std::string(as_bytes ? "data" : "\"" + name + "\"");
    if (format) call += ", format: " + *format;
    call += ")";
    auto main_id = quorel::syntax::FileId::intern(
        std::nullopt, quorel::syntax::ProjectPath::normalize("/main.qrl"));
    auto file_id = quorel::syntax::FileId::intern(
        std::nullopt, quorel::syntax::ProjectPath::normalize("/" + name));
    if (!main_id || !file_id) return 2;
    quorel::Bytes bytes =
        quorel::bytes_from_vector(std::vector<uint8_t>(data->begin(), data->end()));
    // Made absolute first: a plain "a.png" has an empty parent path, while its absolute form
    // yields the current folder.
    ImageInfoHost host(quorel::syntax::SourceFile(*main_id, quorel::SharedString(call)), *file_id,
                       bytes, std::filesystem::absolute(path).parent_path());
    quorel::DiagnosticSink sink;
    quorel::TraceTarget trace;
    quorel::NestingRoute route(nullptr, std::nullopt, 0);
    const quorel::RoutineTable& routines = quorel::process_routines();
    quorel::PassContext engine{&routines, &host, nullptr, &trace, &sink, &route};

    // The arguments as the call gives them, each at its text.
    const quorel::NodeSpan source_span =
        quorel::NodeSpan::from_range(*main_id, 7, 7 + (as_bytes ? 4 : name.size() + 2));
    quorel::SharedVector<quorel::ArgumentItem> items;
    quorel::Value source =
        as_bytes ? quorel::Value(bytes) : quorel::Value(quorel::SharedString(name));
    items.push_back({std::nullopt, source, source_span, source_span});
    if (format) {
        // The value is evaluated as code in an empty scope, apart from the call's text, hence the
        // detached span. It shares `sink`, so its warnings are printed with those of the load.
        auto value =
            quorel::eval::eval_string(routines, host, sink, *format, quorel::NodeSpan::detached(),
                                      quorel::EvalMode::code, quorel::Scope());
        if (!value) {
            report_diagnostics(host.main(), value.error().as_span());
            return 1;
        }
        // Counted back from the closing parenthesis. For `#image("a.png", format: "png")` the call
        // has 30 bytes and the value 5, so `at` is 30 - 1 - 5 = 24 and the span ends at 29.
        const size_t at = call.size() - 1 - format->size();
        const quorel::NodeSpan span =
            quorel::NodeSpan::from_range(*main_id, at, at + format->size());
        items.push_back({quorel::SharedString("format"), *value, span, span});
    }
    // Starts at 1 to leave out the `#`.
    const quorel::NodeSpan call_span = quorel::NodeSpan::from_range(*main_id, 1, call.size());
    quorel::Arguments args = quorel::Arguments::from_items(call_span, std::move(items));
    auto content = quorel::ImageElem::construct(engine, args);
    if (!content) {
        report_diagnostics(host.main(), content.error().as_span());
        return 1;
    }
    // The element takes the span of the whole call, which gives errors from the load a place in
    // that text.
    quorel::Content element = std::move(*content).spanned(call_span);
    // With an empty style chain no set rule plays a part: what counts is the arguments and the
    // element's defaults.
    auto image = quorel::load_element_image(element, engine, quorel::StyleChain{});
    if (!image) {
        report_diagnostics(host.main(), image.error().as_span());
        return 1;
    }
    // Reached only after a successful load; the error returns above print their errors without
    // these warnings.
    for (const quorel::Diagnostic& warning : sink.warnings()) {
        std::cerr << "warning: " << warning.message.view() << "\n";
        for (const quorel::SharedString& hint : warning.hints)
            std::cerr << "  hint: " << hint.view() << "\n";
    }
    if (const auto& svg = (*image)->svg()) {
        std::cout << "svg " << fmt::format("{}x{}", svg->width(), svg->height()) << "\n";
        return 0;
    }
    if (const auto& page = (*image)->pdf_page()) {
        // `page_index` counts from 0, so the first page of three prints as 1/3.
        std::cout << "pdf page " << page->page_index + 1 << '/' << page->document->page_count()
                  << ' ' << fmt::format("{}x{}", page->width, page->height) << "\n";
        return 0;
    }
    // Neither an SVG nor a PDF page is left at this point, and the dereference relies on the image
    // then being a raster.
    const quorel::DecodedRaster& raster = *(*image)->raster();
    std::string format_text =
        quorel::repr_value(quorel::Castable<quorel::RasterFormatSpec>::into_value(raster.format))
            .str();
    // An exchange format is printed by its plain name in place of the repr, which stays for the
    // other formats.
    if (raster.format.exchange())
        format_text = std::string(quorel::exchange_format_name(*raster.format.exchange()));
    // Each optional field keeps its place in the line as "-" when absent, so the fields stay in
    // fixed positions.
    std::cout << "raster " << format_text << ' ' << raster.width() << 'x' << raster.height() << ' '
              << quorel::pixel_buffer_layout_name(raster.pixels->layout())
              << " dpi=" << (raster.dpi ? density_text(*raster.dpi) : "-") << " orientation="
              << (raster.exif_orientation ? std::to_string(*raster.exif_orientation) : "-")
              << " icc="
              << (raster.icc_profile
                      ? std::to_string(quorel::bytes_data(*raster.icc_profile).size())
                      : "-")
              << "\n";
    return 0;
}

}  // namespace quorel_cli
