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

// The kinds of filter primitive a drawing leaves out.
struct SvgFiltersLeftOut {
    bool turbulence = false;
    bool convolution = false;
    bool morphology = false;
    bool blur = false;
    bool lighting = false;
    // Every filter: the image is drawn without them.
    bool filters = false;
    bool any() const {
        return turbulence || convolution || morphology || blur || lighting || filters;
    }
};

// What the filter primitives of an SVG image cost librsvg for each pixel of
// the area the image is drawn over, and what was left out as it was read.
struct SvgFilterCosts {
    // At least one a turbulence primitive, however few it asks for.
    double turbulence_octaves = 0;
    // A convolution's kernel entries (3 × 3 unless its order says).
    double convolution_taps = 0;
    // One a morphology primitive with a radius: librsvg's cost for a pixel
    // stops growing with the radius past about ten pixels, at that of some
    // 400 kernel taps.
    double morphology_passes = 0;
    // One a Gaussian blur that blurs (some deviation above zero): librsvg
    // takes three box passes for a large deviation, a kernel for a small
    // one, at much the same cost a pixel.
    double blur_passes = 0;
    // One a diffuse or specular lighting primitive.
    double lighting_passes = 0;
    // Filter elements: librsvg holds some 17 bytes for each pixel of a
    // filter's region while it draws it, whatever its primitives.
    double filters = 0;
    // Convolutions whose kernel librsvg cannot take, here or in the SVG
    // images it embeds (it aborts on a list of 400 numbers or more unless
    // the order asks for exactly 400 entries, and on any larger order).
    size_t oversized_kernels = 0;
    // The kinds left out of the SVG images it embeds: librsvg draws each at
    // its own size, however small it is shown, so they are bounded at that.
    SvgFiltersLeftOut embedded;
};

class DecodedSvg {
  public:
    DecodedSvg(Bytes data, std::string prepared, RsvgHandle* handle, double width, double height,
               Hash128 font_hash, std::vector<SharedString> families,
               std::vector<std::string> face_files, SvgFilterCosts filter_costs = {});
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
    const SvgFilterCosts& filter_costs() const { return filter_costs_; }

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
    SvgFilterCosts filter_costs_;
    friend DataLoadResult<Rc<DecodedSvg>> svg_without_filters(const DecodedSvg&,
                                                              const SvgFiltersLeftOut&);
};

using SvgResult = DataLoadResult<Rc<DecodedSvg>>;

// What the pre-pass hands librsvg: the prepared text and the document size;
// and the font families its text names, generic ones left out.
struct PreparedSvg {
    std::string text;
    double width = 0;
    double height = 0;
    std::vector<std::string> font_families;
    SvgFilterCosts filter_costs;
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

// Past these costs times the area an image is drawn over (in square
// points: librsvg draws a filter one pixel a point), a kind of primitive is
// left out. Each takes librsvg a few seconds at its bound.
// Turbulence costs an octave for each pixel it fills.
inline constexpr double kMaxSvgTurbulenceSteps = 8'000'000;
// A convolution costs a kernel tap for each pixel.
inline constexpr double kMaxSvgConvolutionSteps = 200'000'000;
// A morphology costs a pass for each pixel.
inline constexpr double kMaxSvgMorphologySteps = 1'000'000;
// A Gaussian blur costs a pass for each pixel, and so does a lighting.
inline constexpr double kMaxSvgBlurSteps = 25'000'000;
inline constexpr double kMaxSvgLightingSteps = 40'000'000;
// An image with filters may be drawn over this many pixels; past them it is
// drawn without its filters.
inline constexpr double kMaxSvgFilterPixels = 16'000'000;
// The kinds whose cost over `area` pixels passes its bound.
SvgFiltersLeftOut svg_filters_too_costly(const SvgFilterCosts& costs, double area);
// The image with its own primitives of `kinds` left out, memoised:
// turbulence computes no octave (it fills its region with transparent
// black, or grey for fractal noise), a convolution, a morphology or a blur
// passes its input on; a filter element holding a lighting loses its id (no
// primitive stands in for a lighting), so what refers to it is drawn
// unfiltered, and without filters at all no filter element keeps its id.
DataLoadResult<Rc<DecodedSvg>> svg_without_filters(const DecodedSvg& svg,
                                                   const SvgFiltersLeftOut& kinds);

// Draws the image scaled into (0, 0, width, height) of `cr`, its text set
// with the document's families first. False when librsvg refuses.
bool svg_render(const DecodedSvg& svg, cairo_t* cr, double width, double height);

// Starts librsvg's pool of drawing threads (its filters run on one per
// core) and Pango's fontconfig thread, which would otherwise start with the
// first filter or text an image draws: a thread that cannot start then,
// with the address space nearly used up by a large document, aborts the
// process. A process that compiles under a bounded address space calls this
// once as it starts, while memory is plentiful; the threads last as long as
// the process.
void start_svg_renderer_threads();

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
