/*
 * Builds laid-out documents by hand, exports them and reads the written files back through
 * command-line PDF tools. Runs, shapes and headings go into frames, frames become pages and pages
 * a document, which can also get an introspector indexed from its own frames. Exported bytes land
 * in a temporary directory that a PdfFile owns, and its methods run a tool on the file and return
 * the output or the pixels. A second path compiles source text instead and walks the resulting
 * frames for start tags. Fonts that do not load, failed exports and failed renders throw.
 */
#include "pdf_test_support.hpp"

#include <hb.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "quorel/driver/layout_document.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/label_ops.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/visualize/tiling.hpp"

namespace quorel::pdf::test {

std::vector<uint8_t> read_file(const std::string& path) {
    // A path that cannot be opened gives an empty vector, not an error, because an iterator over a
    // failed stream equals the end iterator at once.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Font load_font(const std::string& path) {
    std::optional<Font> font = load_font_face(bytes_from_vector(read_file(path)), 0);
    if (!font) throw std::runtime_error(path + " did not load");
    return *font;
}

// Loaded on the first call and kept until the program ends, so the reference can be held freely
// and serve as the default argument of shaped().
const Font& dejavu_sans() {
    static const Font font = load_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return font;
}

Rc<TextRun> shaped(const std::string& text, double size, Paint fill, const Font& font) {
    hb_font_t* hb = hb_font_create(font.shaping_face());
    const unsigned upem = hb_face_get_upem(font.shaping_face());
    // With the scale set to the units per em, positions come back in font units. Dividing them by
    // upem gives fractions of an em: an advance of 1024 at 2048 units is 0.5, whatever `size` is.
    hb_font_set_scale(hb, int(upem), int(upem));
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, -1);
    // Sets direction, script and language from the text; shaping needs a direction.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(hb, buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    TextRun run(font);
    run.size = pt(size);
    run.fill = std::move(fill);
    run.text = SharedString(text);
    for (unsigned i = 0; i < n; ++i) {
        PlacedGlyph g;
        g.id = uint16_t(info[i].codepoint);
        g.x_advance = double(pos[i].x_advance) / upem;
        // A cluster is a byte offset into the UTF-8 text. A glyph's range ends where the next
        // glyph's cluster begins, and the last one ends at the text's length: "fix" with an fi
        // ligature gives 0 to 2 and 2 to 3. This expects clusters that rise, as in left-to-right
        // text.
        g.range_start = uint16_t(info[i].cluster);
        g.range_end = uint16_t(i + 1 < n ? info[i + 1].cluster : text.size());
        run.push_glyph(g, {},
                       GlyphShift{.x_offset = double(pos[i].x_offset) / upem,
                                  .y_offset = double(pos[i].y_offset) / upem});
    }
    // Only now, since `info` and `pos` point into the buffer.
    hb_buffer_destroy(buffer);
    hb_font_destroy(hb);
    return make_rc<TextRun>(std::move(run));
}

FrameEntry shape_item(ShapeGeometry geometry, std::optional<Paint> fill,
                      std::optional<FixedStroke> stroke, NodeSpan span) {
    Shape shape{std::move(geometry), std::move(fill), FillRuleMode::NonZero, std::move(stroke)};
    return FrameEntry(ShapeItem{make_rc<Shape>(std::move(shape)), span});
}

Gradient linear_gradient(std::vector<GradientStop> stops, ColorSpace space, Angle angle,
                         Smart<RelativePlacement> relative) {
    auto record = make_rc<LinearGradient>();
    record.make_mut().stops = SharedVector<GradientStop>(std::span<const GradientStop>(stops));
    record.make_mut().angle = angle;
    record.make_mut().space = space;
    record.make_mut().relative = relative;
    return Gradient(std::move(record));
}

DocumentPage page_of(Frame frame, PageFill fill) {
    DocumentPage page;
    // The page's frame becomes hard whatever kind the caller built.
    frame.set_kind(FrameMode::hard);
    page.frame = std::move(frame);
    page.fill = std::move(fill);
    return page;
}

LaidOutDocument document_of(std::vector<DocumentPage> pages) {
    LaidOutDocument doc;
    doc.pages = std::move(pages);
    return doc;
}

LaidOutDocument introspected(std::vector<DocumentPage> pages) {
    LaidOutDocument doc = document_of(std::move(pages));
    std::vector<IntrospectedPage> list;
    // The list points at the frames inside `doc.pages`, so the pages must already be in the
    // document here, and must not be moved out before the index is built.
    for (const DocumentPage& page : doc.pages)
        list.push_back(IntrospectedPage{&page.frame, page.numbering, empty_content()});
    Introspector index = introspect_pages(list);
    return LaidOutDocument{std::move(doc.pages), DocumentMetadata{}, std::move(index)};
}

// The element must already have a location, since the end tag is made from it. The two tags are
// adjacent, with no content between them.
void push_marked(Frame& frame, Point point, const Content& element) {
    frame_push_item(frame, point, FrameEntry(Tag::start(element, TagFlags{true, false})));
    frame_push_item(
        frame, point,
        FrameEntry(Tag::end(*content_location(element), Hash128{}, TagFlags{true, false})));
}

// Options left empty do not touch their fields, so the element's own defaults apply. A label's
// text must be one that label_from_text accepts.
Content heading_content(const HeadingSpec& spec, uint64_t id) {
    HeadingElem e;
    e.level.set(Smart<PositiveInt>::of(PositiveInt{spec.level}));
    e.body = text_content_from_string(SharedString(spec.body));
    if (spec.bookmarked) e.bookmarked.set(Smart<bool>::of(*spec.bookmarked));
    if (spec.outlined) e.outlined.set(*spec.outlined);
    if (spec.numbers) e.numbers.set(SharedString(*spec.numbers));
    Content content = make_content(std::move(e));
    if (spec.label)
        content = content_labelled(std::move(content), *label_from_text(SharedString(*spec.label)));
    // The second half is the same for every heading, so `id` alone tells their locations apart.
    if (spec.located) content = content_with_location(std::move(content), Location{id, 0x4844});
    return content;
}

LaidOutDocument document_with_headings(const std::vector<PlacedHeading>& headings,
                                       std::size_t pages) {
    // All frames exist before any heading is placed, so a page without headings is still written.
    // Each heading's `page` must be below `pages`.
    std::vector<Frame> frames(pages, Frame::hard(dims(100, 100)));
    for (std::size_t i = 0; i < headings.size(); ++i)
        push_marked(frames[headings[i].page], headings[i].point,
                    heading_content(headings[i].spec, i + 1));
    std::vector<DocumentPage> list;
    for (Frame& frame : frames) list.push_back(page_of(std::move(frame)));
    return introspected(std::move(list));
}

PdfFile::PdfFile(const std::vector<uint8_t>& bytes) {
    static int counter = 0;
    // The process id keeps parallel test programs apart and the counter keeps files within one
    // program apart: the second file of process 4711 goes to quorel-pdf-test-4711-1.
    dir_ = std::filesystem::temp_directory_path() /
           ("quorel-pdf-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "out.pdf").string();
    // The temporary stream closes at the end of this statement, so the bytes are flushed before a
    // tool opens the file.
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

PdfFile::~PdfFile() {
    // Only the variable's presence counts: even PDFW_KEEP=0 keeps the directory.
    if (!std::getenv("PDFW_KEEP")) std::filesystem::remove_all(dir_);
}

std::string PdfFile::run(const std::string& command, int* status) const {
    // Error output is merged in, so a tool's warnings appear in the result too.
    std::string full = command + " '" + path_ + "' 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // This is the raw wait status, not the exit code: on Linux an exit code of 2 arrives as 512.
    // Zero still means success.
    int rc = ::pclose(pipe);
    if (status) *status = rc;
    return out;
}

// qpdf exits with a nonzero code for warnings as well as errors, so a file with mere warnings
// fails here.
bool PdfFile::qpdf_ok() const {
    int status = 0;
    run("qpdf --check", &status);
    return status == 0;
}

PdfFile::Pixmap PdfFile::render(int page) const {
    const std::string prefix = dir() + "/page";
    // First and last page are the same, and -singlefile leaves the page number out of the name, so
    // the output is exactly page.ppm.
    std::string command = "pdftoppm -r 72 -f " + std::to_string(page) + " -l " +
                          std::to_string(page) + " -singlefile '" + path_ + "' '" + prefix +
                          "' 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("pdftoppm failed");
    std::ifstream in(prefix + ".ppm", std::ios::binary);
    std::string magic;
    int max = 0;
    Pixmap out;
    in >> magic >> out.width >> out.height >> max;
    // One whitespace byte ends the PPM header. Skipping just one matters, because the first pixel
    // bytes may themselves look like whitespace.
    in.get();
    out.rgb.resize(std::size_t(out.width) * out.height * 3);
    in.read(reinterpret_cast<char*>(out.rgb.data()), std::streamsize(out.rgb.size()));
    return out;
}

// Unlike run(), this drops error output, and `tail` follows the path: pdftotext needs its "-"
// there to write to standard output.
std::string PdfFile::run_to_stdout(const std::string& command, const std::string& tail) const {
    std::string full = command + " '" + path_ + "' " + tail + " 2>/dev/null";
    FILE* pipe = ::popen(full.c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

std::vector<uint8_t> export_ok(const LaidOutDocument& doc, const PdfExportOptions& options) {
    auto bytes = pdf(doc, options);
    if (!bytes)
        throw std::runtime_error("export failed: " + std::string(bytes.error()[0].message.view()));
    return *bytes;
}

std::vector<std::string> hints_of(const Diagnostic& d) {
    std::vector<std::string> out;
    for (const SharedString& h : d.hints) out.emplace_back(h.view());
    return out;
}

const Font& font_with_short_head() {
    static const Font font = [] {
        // Four extra bytes at the end give the file a hash of its own.
        std::vector<uint8_t> file = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        file.resize(file.size() + 4);
        std::optional<Font> face = load_font_face(bytes_from_vector(std::move(file)), 0);
        if (!face) throw std::runtime_error("the padded face did not load");
        Font loaded = *face;
        auto* bytes = const_cast<uint8_t*>(loaded.bytes().data());
        // The table count is a big-endian 16-bit number at offset 4: bytes 0 and 19 mean 19
        // tables.
        const unsigned tables = (unsigned(bytes[4]) << 8) | bytes[5];
        for (unsigned i = 0; i < tables; ++i) {
            // Table records of 16 bytes follow a 12-byte header, so record 2 starts at byte 44.
            uint8_t* record = bytes + 12 + 16 * std::size_t(i);
            if (std::string(reinterpret_cast<char*>(record), 4) == "head") {
                // The last four bytes of a record are the table's length, big-endian; the table's
                // data stays as it was.
                record[12] = record[13] = record[14] = 0;
                record[15] = 20;
            }
        }
        return loaded;
    }();
    return font;
}

// `host` must stay declared before `result`: members are initialized in that order, and compiling
// needs the finished host.
struct CompiledDocument::Compiled {
    explicit Compiled(const std::string& source)
        : host(source, "main.qrl", default_library()), result(compile(host)) {}
    eval::StandInHost host;
    WithWarnings<LaidOutDocument> result;
};

CompiledDocument::CompiledDocument(const std::string& source)
    : compiled_(std::make_unique<Compiled>(source)) {}
// Defined here because the unique_ptr can only delete Compiled where its definition is visible.
CompiledDocument::~CompiledDocument() = default;

bool CompiledDocument::ok() const {
    return compiled_->result.output.has_value();
}

std::string CompiledDocument::first_error() const {
    return ok() ? std::string() : compiled_->result.output.error().front().message.str();
}

// Call only when ok() is true; there is no document otherwise.
const LaidOutDocument& CompiledDocument::document() const {
    return *compiled_->result.output;
}

// Compares records by address. A failed compilation gives an empty list.
std::vector<Content> CompiledDocument::tagged(const ElementRecord& record) const {
    std::vector<Content> out;
    if (!ok()) return out;
    const auto& output = compiled_->result.output;
    std::vector<const Frame*> pending;
    // The last entry is taken first, so pushing pages in reverse visits page one first.
    for (auto it = output->pages.rbegin(); it != output->pages.rend(); ++it)
        pending.push_back(&it->frame);
    while (!pending.empty()) {
        const Frame* frame = pending.back();
        pending.pop_back();
        const auto items = frame->items();
        // Nested frames are also pushed in reverse, to be visited in item order. A frame's own
        // tags come before those of its groups: group A, tag t, group B gives t, then A's tags,
        // then B's.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (const GroupEntry* group = it->second.group()) pending.push_back(&group->frame);
        }
        for (const FrameItem& item : items) {
            const Tag* tag = item.second.tag();
            if (tag && tag->as_start() && tag->as_start()->element.record() == &record)
                out.push_back(tag->as_start()->element);
        }
    }
    return out;
}

}  // namespace quorel::pdf::test
