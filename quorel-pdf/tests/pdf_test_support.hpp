#pragma once
// Hand-built laid-out documents for the exporter's tests, and the checks of
// written files through the command-line PDF tools. The bodies are in
// pdf_test_support.cpp, compiled once for every test file.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorel/layout/frame.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/visualize/gradient.hpp"
#include "quorel/visualize/shape.hpp"

namespace quorel::pdf::test {

inline AbsoluteLength pt(double v) {
    return AbsoluteLength::pt(v);
}
inline Point at(double x, double y) {
    return {pt(x), pt(y)};
}
inline Dimensions dims(double w, double h) {
    return {pt(w), pt(h)};
}

std::vector<uint8_t> read_file(const std::string& path);
Font load_font(const std::string& path);
const Font& dejavu_sans();

// The text shaped with HarfBuzz (default features, ligatures included) at
// `size` pt.
Rc<TextRun> shaped(const std::string& text, double size = 12, Paint fill = Color::luma(0.0f),
                   const Font& font = dejavu_sans());

FrameEntry shape_item(ShapeGeometry geometry, std::optional<Paint> fill,
                      std::optional<FixedStroke> stroke = std::nullopt,
                      NodeSpan span = NodeSpan::detached());

Gradient linear_gradient(std::vector<GradientStop> stops, ColorSpace space = ColorSpace::Srgb,
                         Angle angle = Angle::zero(),
                         Smart<RelativePlacement> relative = Smart<RelativePlacement>::automatic());

DocumentPage page_of(Frame frame, PageFill fill = PageFill::automatic());
LaidOutDocument document_of(std::vector<DocumentPage> pages);

// The document with its introspector built from its pages, as a
// compilation's last pass leaves it.
LaidOutDocument introspected(std::vector<DocumentPage> pages);

// Both markers of a located element at `point`, as layout leaves them.
void push_marked(Frame& frame, Point point, const Content& element);

// A heading as the last pass leaves it: synthesized (with its level set),
// located unless `located` is false.
struct HeadingSpec {
    uint64_t level = 1;
    std::string body;
    std::optional<bool> bookmarked = std::nullopt;  // automatic when absent
    std::optional<bool> outlined = std::nullopt;
    std::optional<std::string> numbers = std::nullopt;
    std::optional<std::string> label = std::nullopt;
    bool located = true;
};

Content heading_content(const HeadingSpec& spec, uint64_t id);

// A document of `pages` pages of 100 × 100 pt with these headings marked on
// them (ids 1, 2, … in order).
struct PlacedHeading {
    HeadingSpec spec;
    std::size_t page = 0;  // from 0
    Point point = at(0, 0);
};

LaidOutDocument document_with_headings(const std::vector<PlacedHeading>& headings,
                                       std::size_t pages = 1);

// A written file that is removed afterwards (kept with PDFW_KEEP=1).
class PdfFile {
  public:
    explicit PdfFile(const std::vector<uint8_t>& bytes);
    ~PdfFile();
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    const std::string& path() const { return path_; }
    std::string dir() const { return dir_.string(); }

    // Standard output of a command with the file's path appended; the exit
    // status goes to `status`.
    std::string run(const std::string& command, int* status = nullptr) const;
    bool qpdf_ok() const;
    std::string text() const { return run_to_stdout("pdftotext -layout", "-"); }
    std::string fonts() const { return run("pdffonts"); }
    std::string info() const { return run("pdfinfo"); }

    struct Pixmap {
        int width = 0, height = 0;
        std::vector<uint8_t> rgb;
        std::array<int, 3> at(int x, int y) const {
            const std::size_t i = (std::size_t(y) * width + x) * 3;
            return {rgb[i], rgb[i + 1], rgb[i + 2]};
        }
    };
    // Page `page` (from 1) rendered at 72 dpi.
    Pixmap render(int page = 1) const;

  private:
    std::string run_to_stdout(const std::string& command, const std::string& tail) const;

    std::filesystem::path dir_;
    std::string path_;
};

std::vector<uint8_t> export_ok(const LaidOutDocument& doc,
                               const PdfExportOptions& options = pdf_default_options());

std::vector<std::string> hints_of(const Diagnostic& d);

// Regular expressions (ECMAScript) for assertions, matched in a unit of
// their own: whether `pattern` matches the whole of `text`, or a part of it;
// the groups of its first match (0: the whole match); the first group of
// each match, in order; the lines of `text` it matches whole.
bool matches_whole(const std::string& text, const std::string& pattern);
bool contains_match(const std::string& text, const std::string& pattern);
std::optional<std::vector<std::string>> first_match(const std::string& text,
                                                    const std::string& pattern);
std::vector<std::string> first_groups(const std::string& text, const std::string& pattern);
std::vector<std::string> lines_matching(const std::string& text, const std::string& pattern);

// DejaVu Sans whose `head` table is declared 20 bytes long once the face
// is loaded: layout has what it needs, the writer refuses the file. (No
// file that the face loader accepts is refused by the writer, so the bytes
// are changed behind the loaded face; this font is used by no other test.)
const Font& font_with_short_head();

// A document compiled by the driver with the full library.
class CompiledDocument {
  public:
    explicit CompiledDocument(const std::string& source);
    ~CompiledDocument();
    bool ok() const;
    std::string first_error() const;
    const LaidOutDocument& document() const;

    // The elements of the record whose start markers the pages hold, frame
    // by frame.
    std::vector<Content> tagged(const ElementRecord& record) const;

  private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

}  // namespace quorel::pdf::test
