#pragma once
// Images of the page walk: JPEG files passed through, other rasters as lazily
// converted 8-bit bitmaps with their alpha as a soft mask, SVG images as a
// vector page of their own, and pages of PDF files drawn from their source.
#include <array>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfw/image.hpp"
#include "quorel/diag/diagnostic.hpp"
#include "quorel/pdf/export_context.hpp"
#include "quorel/visualize/image/decoded.hpp"
#include "quorel/visualize/image/svg.hpp"

namespace quorel::pdf {

// A decoded raster as the writer reads it: gray for the gray layouts, RGB for
// the others, always 8 bits. Each channel is computed once, on the writer's
// first request; the record can be shared by concurrent exports.
class PdfBitmapImage final : public pdfw::RasterSource {
  public:
    PdfBitmapImage(Rc<DecodedRaster> raster, bool interpolate);

    uint32_t width() const override;
    uint32_t height() const override;
    pdfw::ImageColorSpace color_space() const override;
    uint8_t bits_per_component() const override { return 8; }
    std::optional<pdfw::SharedBytes> icc_profile() const override;
    std::vector<uint8_t> color_channel() const override;
    std::optional<std::vector<uint8_t>> alpha_channel() const override;
    std::array<uint64_t, 2> identity() const override;

  private:
    Rc<DecodedRaster> raster_;
    bool interpolate_;
    mutable std::once_flag color_once_;
    mutable std::once_flag alpha_once_;
    mutable std::vector<uint8_t> color_;
    mutable std::optional<std::vector<uint8_t>> alpha_;
};

// 16-bit and float alpha values as bytes.
uint8_t alpha_from_u16(uint16_t a);
uint8_t alpha_from_float(float a);

// Memoised by the raster's hash and the flag: the writer image, or the
// writer's refusal.
std::expected<pdfw::Image, std::string> convert_raster_image(const Rc<DecodedRaster>& raster,
                                                             bool interpolate);
// Memoised by the document's hash.
std::expected<pdfw::PdfSource, std::string> convert_pdf_image(const DecodedPdfPage& page);
// The SVG drawn into a one-page PDF of `width` by `height` pt; memoised by the
// SVG's hash and the size.
std::expected<pdfw::PdfSource, std::string> convert_svg_image(const DecodedSvg& svg, float width,
                                                              float height);

// A glyph of an SVG glyph document drawn into a one-page PDF over its ink
// box (in the document's units); memoised by the document and the glyph.
struct SvgGlyphPage {
    pdfw::PdfSource page;
    SvgGlyphBox box;
};
std::expected<SvgGlyphPage, std::string> convert_svg_glyph(std::string_view document,
                                                           uint16_t glyph);
// The writer's drawer of SVG glyphs: the converted page placed over the
// glyph's ink box. False (the glyph is drawn from its outline) when the
// document cannot draw it.
bool draw_svg_glyph(pdfw::Surface& surface, std::string_view document, uint16_t glyph);

// Draws one image item of `width` by `height` under the current transform.
DiagResult<void> handle_image(ExportContext& context, PageContext& page, const DecodedImage& image,
                              AbsoluteLength width, AbsoluteLength height, pdfw::Surface& surface,
                              NodeSpan span);

}  // namespace quorel::pdf
