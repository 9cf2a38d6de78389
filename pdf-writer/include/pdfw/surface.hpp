#pragma once
// A drawing surface: the content stream of a page or of a recorded stream
// (form XObject, tiling pattern content, soft mask). Coordinates are page
// coordinates in points (origin top-left, y down) under the current transform.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "pdfw/font.hpp"
#include "pdfw/geometry.hpp"
#include "pdfw/image.hpp"
#include "pdfw/paint.hpp"
#include "pdfw/tags.hpp"

namespace pdfw {

class Document;
struct DocState;
struct SurfaceState;

// Where a page drawn with `draw_pdf_page` comes from.
enum class PdfPageOrigin { Foreign, OwnDrawing };

class Surface {
  public:
    Surface(Surface&&) noexcept;
    Surface& operator=(Surface&&) noexcept;
    ~Surface();

    // The caller's token for the drawing operations that follow; errors about
    // them carry it. Reset with std::nullopt.
    void set_location(std::optional<std::uint64_t> location);

    // Graphics-state nesting: every push is matched by pop().
    void push_transform(const Transform& t);
    void push_clip(const Path& path, FillRule rule);
    // Masks what follows by the luminosity of `mask` (a recorded stream).
    void push_soft_mask(Stream mask);
    void pop();

    void draw_path(const Path& path, const std::optional<Fill>& fill,
                   const std::optional<Stroke>& stroke);
    // A glyph run starting at `start` (the baseline origin) with the run's
    // whole UTF-8 text; glyph text ranges index into it. `right_to_left`:
    // the glyphs stand in visual order of right-to-left text. Text
    // extractors read such glyphs from the right and so reverse the text of
    // each glyph as well: a ligature's or a marked letter's text is then
    // mapped in reverse, so that it comes out in the order it was written.
    void draw_glyphs(Point start, std::span<const Glyph> glyphs, const Font& font,
                     std::string_view text, float size, const Fill& fill,
                     const std::optional<Stroke>& stroke, bool right_to_left = false);
    // Draws the image into the box (0, 0, size) of the current coordinates.
    void draw_image(const Image& image, Size size);
    // Draws a recorded stream as a form XObject.
    void draw_stream(Stream stream);
    // Draws page `page` (from 0) of an existing PDF scaled into (0, 0, size).
    // A page the export made itself (an SVG image drawn as a page) is not an
    // embedded document, so PDF/A does not refuse it.
    void draw_pdf_page(const PdfSource& source, std::uint32_t page, Size size,
                       PdfPageOrigin origin = PdfPageOrigin::Foreign);

    // Marked content. A tagged sequence gets an identifier for the structure
    // tree; artifacts are excluded from it. Sequences nest; end closes the innermost.
    MarkedContentId start_tagged(const SpanProperties& properties = {});
    void start_artifact(ArtifactKind kind);
    void end_marked_content();

    // A nested stream surface whose content is drawn in (0, 0, bbox).
    Surface start_stream(Size bbox);
    // Finishes a stream surface (not a page's) and returns its handle.
    Stream finish_stream() &&;

  private:
    friend class Document;
    friend class Page;
    friend class Recorder;
    friend struct DocState;
    explicit Surface(std::unique_ptr<SurfaceState> s);
    std::unique_ptr<SurfaceState> s_;
};

}  // namespace pdfw
