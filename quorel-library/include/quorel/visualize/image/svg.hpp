#pragma once
// SVG images. Our own pre-pass over the XML reader checks the input exactly
// (compression, encoding, syntax, size, the root and its dimensions) and
// resolves the images it links; librsvg then draws the prepared text. The
// prepared text carries linked images as data URLs, and librsvg gets no base
// file, so it reads no file and no URL of its own.
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "quorel/foundations/pass_context.hpp"
#include "quorel/loading/load_error.hpp"
#include "quorel/syntax/file_id.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_string.hpp"

typedef struct _RsvgHandle RsvgHandle;
typedef struct _cairo cairo_t;

namespace quorel {

class DecodedSvg {
  public:
    DecodedSvg(Bytes data, std::string prepared, RsvgHandle* handle, double width, double height,
               Hash128 font_hash, std::vector<SharedString> families,
               std::vector<std::string> face_files, double turbulence_octaves = 0);
    ~DecodedSvg();
    DecodedSvg(const DecodedSvg&) = delete;
    DecodedSvg& operator=(const DecodedSvg&) = delete;

    // The bytes as given, still compressed if they were.
    const Bytes& data() const { return data_; }
    // The text librsvg parsed: the (inflated) input with linked images spliced
    // in as data URLs; for the SVG exporter.
    const std::string& prepared_text() const { return prepared_; }
    // In user units.
    double width() const { return width_; }
    double height() const { return height_; }
    Hash128 font_hash() const { return font_hash_; }
    // The document's font families, in order.
    const std::vector<SharedString>& families() const { return families_; }
    // Of the data's content, then the font hash.
    Hash128 hash() const;
    // The octaves of all its turbulence primitives together: librsvg computes
    // each octave once for every pixel of the filter region.
    double turbulence_octaves() const { return turbulence_octaves_; }

  private:
    friend bool svg_render(const DecodedSvg&, cairo_t*, double, double);
    Bytes data_;
    std::string prepared_;
    RsvgHandle* handle_;
    // librsvg's handle is not safe to use from two threads at once.
    mutable std::mutex lock_;
    double width_;
    double height_;
    Hash128 font_hash_;
    std::vector<SharedString> families_;
    std::vector<std::string> face_files_;
    double turbulence_octaves_;
    friend DataLoadResult<Rc<DecodedSvg>> svg_without_turbulence(const DecodedSvg&);
};

using SvgResult = DataLoadResult<Rc<DecodedSvg>>;

// What the pre-pass hands librsvg: the prepared text and the document size;
// and the font families its text names, generic ones left out.
struct PreparedSvg {
    std::string text;
    double width = 0;
    double height = 0;
    std::vector<std::string> font_families;
    double turbulence_octaves = 0;
};
// The pre-pass alone: every failure but a refusal by librsvg.
DataLoadResult<PreparedSvg> prepare_svg(const Bytes& data, const CompileHost& host,
                                        std::optional<syntax::FileId> base);

// Memoised on the data's content, the families in order and the base file;
// the host's font book and every linked file read are tracked. Inside the
// "load svg" timing scope. `base` is the file relative links resolve against
// (none: they fail).
SvgResult load_svg(const Bytes& data, const CompileHost& host,
                   std::span<const SharedString> families, std::optional<syntax::FileId> base);
// The body of `load_svg`.
SvgResult parse_svg_tree(const Bytes& data, const CompileHost& host,
                         std::span<const SharedString> families,
                         std::optional<syntax::FileId> base);

// Turbulence costs an octave for each pixel it fills; past this many pixel
// octaves at the size an image is drawn, its turbulence is left out.
inline constexpr double kMaxSvgTurbulenceSteps = 8'000'000;
// The image with every turbulence primitive computing no octave (it fills
// its region with transparent black, or grey for fractal noise), memoised.
DataLoadResult<Rc<DecodedSvg>> svg_without_turbulence(const DecodedSvg& svg);

// Draws the image scaled into (0, 0, width, height) of `cr`, its text set
// with the document's families first. False when librsvg refuses.
bool svg_render(const DecodedSvg& svg, cairo_t* cr, double width, double height);

// The box a glyph of an SVG glyph document covers, in the document's units
// (font units, y down, the glyph's origin at (0, 0)).
struct SvgGlyphBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};
// Draws glyph `glyph` of an SVG glyph document (a font's SVG table, already
// inflated): the element with the id "glyph" + the number, under every
// transform of the document. `open` is given the glyph's ink box and
// returns the context to draw into, the box's top-left corner at its origin
// and one unit per document unit; it may return null to skip drawing. False
// when the document has no such element, the glyph draws nothing, or
// librsvg refuses the document. librsvg gets no base file, so the document
// reads no file and no URL.
bool svg_render_glyph(std::string_view document, uint16_t glyph,
                      const std::function<cairo_t*(const SvgGlyphBox&)>& open);

// The address given with the foreign-object warning.
inline constexpr std::string_view kSvgForeignObjectInfo =
    "https://tarvel.app/docs/svg-foreign-objects";

}  // namespace quorel
