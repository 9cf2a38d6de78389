// The XML reader against a bare expat parse of the same text, and the SVG
// pre-pass against librsvg's own parse of the same image.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <librsvg/rsvg.h>

#include <string>

#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/loading/xml.hpp"
#include "quorel/syntax/source_file.hpp"
#include "quorel/visualize/image/svg.hpp"

namespace {

// The text is built once, on the first call, and later calls return the same string. Each
// benchmark calls this before its timing loop, so the building is not measured.
const std::string& xml_text() {
    static const std::string text = [] {
        std::string out = "<?xml version=\"1.0\"?>\n<root xmlns:p=\"urn:p\">\n";
        // The size is tested before an item is added, so the text ends with a whole item and
        // passes 10,000,000 bytes by less than one item plus the closing tag. That keeps the
        // length well inside the int that XML_Parse takes.
        for (int i = 0; out.size() < 10'000'000; ++i)
            out += "  <p:item id=\"" + std::to_string(i) +
                   "\" kind=\"entry\">some text &amp; more<b/></p:item>\n";
        return out + "</root>\n";
    }();
    return text;
}

const std::string& svg_text() {
    static const std::string text = [] {
        std::string out =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\">\n";
        // The rectangles fill rows of 1000: i = 2345 gives x = 345 and y = 2.
        for (int i = 0; out.size() < 5'000'000; ++i)
            out += "<rect x=\"" + std::to_string(i % 1000) + "\" y=\"" + std::to_string(i / 1000) +
                   "\" width=\"3\" height=\"2\" fill=\"#336699\" stroke=\"black\"/>\n";
        return out + "</svg>\n";
    }();
    return text;
}

// The least host that prepare_svg can be called with: both file lookups answer with AccessDenied,
// so no disk access through the host enters the timing. The generated image refers to no other
// file.
class NoFilesHost final : public quorel::CompileHost {
  public:
    const quorel::StandardLibrary& library() const override {
        throw std::logic_error("no library");
    }
    quorel::FileId main_file() const override { return {}; }
    quorel::FileLoadResult<quorel::syntax::SourceFile> source(quorel::FileId) const override {
        return std::unexpected(quorel::FileLoadError{quorel::FileLoadError::AccessDenied{}});
    }
    quorel::FileLoadResult<quorel::Bytes> file(quorel::FileId) const override {
        return std::unexpected(quorel::FileLoadError{quorel::FileLoadError::AccessDenied{}});
    }
    std::optional<quorel::HostDate> today(std::optional<int64_t>) const override {
        return std::nullopt;
    }
};

void BM_XmlToValue(benchmark::State& state) {
    const std::string& text = xml_text();
    // DoNotOptimize keeps the compiler from dropping a result that nobody reads. The temporary
    // dies at the end of the statement, so destroying it is part of the measured time.
    for (auto _ : state) benchmark::DoNotOptimize(quorel::xml_to_value(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_XmlToValue)->Unit(benchmark::kMillisecond);

void BM_BareExpat(benchmark::State& state) {
    const std::string& text = xml_text();
    for (auto _ : state) {
        // An expat parser reads one document, so each iteration creates and frees its own, and
        // both are timed. With namespace handling on, expat joins URI and local name with the
        // separator: p:item becomes urn:p, the byte 1, then item. No handlers are set, which
        // leaves the bare parsing cost.
        XML_Parser parser = XML_ParserCreateNS("UTF-8", '\x01');
        benchmark::DoNotOptimize(XML_Parse(parser, text.data(), int(text.size()), 1));
        XML_ParserFree(parser);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_BareExpat)->Unit(benchmark::kMillisecond);

void BM_SvgPrePass(benchmark::State& state) {
    // The conversion to Bytes happens once, outside the loop, so only the pre-pass is timed.
    quorel::Bytes data = quorel::bytes_from_string(svg_text());
    NoFilesHost host;
    for (auto _ : state) benchmark::DoNotOptimize(quorel::prepare_svg(data, host, std::nullopt));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(svg_text().size()));
}
BENCHMARK(BM_SvgPrePass)->Unit(benchmark::kMillisecond);

void BM_LibrsvgParse(benchmark::State& state) {
    const std::string& text = svg_text();
    for (auto _ : state) {
        RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()),
                                                       text.size(), nullptr);
        benchmark::DoNotOptimize(handle);
        // A failed parse gives a null handle, which g_object_unref does not accept. Releasing
        // inside the loop keeps memory flat and counts the teardown.
        if (handle) g_object_unref(handle);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LibrsvgParse)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// Accepts each event and keeps nothing, so the gap between BM_XmlEvents and BM_XmlToValue is
// roughly the cost of building values.
class NullHandler final : public quorel::XmlHandler {
  public:
    bool start_element(const quorel::XmlName&, std::span<const quorel::XmlAttribute>, size_t,
                       size_t) override {
        return true;
    }
    bool end_element() override { return true; }
    bool text(std::string_view) override { return true; }
};
// The reader's own events without building values.
void BM_XmlEvents(benchmark::State& state) {
    const std::string& text = xml_text();
    for (auto _ : state) {
        NullHandler handler;
        benchmark::DoNotOptimize(quorel::read_xml(text, handler));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_XmlEvents)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
