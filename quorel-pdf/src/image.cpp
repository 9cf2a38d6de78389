/*
 * Turns the images met in the page walk into writer objects and draws them on a surface.
 * handle_image opens the tagging and the item's transform, then draw_image branches on the kind:
 * rasters become writer images, while SVG drawings and PDF pages become PDF sources drawn as
 * pages. The converters come in pairs, a memoised front over an uncached worker, so a repeated
 * image is converted once and a failure is remembered like a result. Glyphs from SVG documents
 * take a separate entry, draw_svg_glyph, but share the cairo route and its lock with whole SVG
 * drawings.
 */
#include "image.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "quorel/foundations/hash.hpp"
#include "quorel/pdf/tagging.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/timing.hpp"
#include "quorel/visualize/image/cairo_calls.hpp"
#include "util.hpp"

namespace quorel::pdf {

namespace {

// Decides both the colour space given to the writer and the samples per pixel in color_channel.
// The two must agree, so a new gray layout has to be added here.
bool is_gray(PixelBufferLayout layout) {
    switch (layout) {
        case PixelBufferLayout::Luma8:
        case PixelBufferLayout::LumaA8:
        case PixelBufferLayout::Luma16:
        case PixelBufferLayout::LumaA16:
            return true;
        default:
            return false;
    }
}

// Copied bytewise because a sample's address in the buffer need not be aligned for its type. The
// value is read in the machine's byte order.
uint16_t u16_at(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

float f32_at(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// Rounds to the nearest byte, since 65535 is 255 times 257: 128 gives 0, 129 gives 1 and 65535
// gives 255. The sum is widened first because 65535 + 128 does not fit 16 bits.
uint8_t colour_from_u16(uint16_t v) {
    return uint8_t((uint32_t(v) + 128) / 257);
}

uint8_t colour_from_float(float v) {
    // NaN is caught before the cast, where it would be undefined behaviour, and becomes 0 here,
    // while alpha_from_float makes it opaque. In range, 0.5 gives 127.5 and rounds to 128.
    if (std::isnan(v) || v <= 0.0f) return 0;
    if (v >= 1.0f) return 255;
    return uint8_t(std::round(v * 255.0f));
}

// The bytes of a shared `Bytes` value, kept alive by the writer's handle.
pdfw::SharedBytes writer_bytes(const Bytes& bytes) {
    // The view must point into the copy held by the owner, not into the parameter, which may be
    // gone before the writer reads the bytes.
    auto owner = std::make_shared<const Bytes>(bytes);
    return pdfw::SharedBytes{owner, bytes_data(*owner)};
}

// The ICC header names the colour space at offset 16.
bool profile_space_is(const Bytes& profile, std::string_view signature) {
    const auto data = bytes_data(profile);
    // 20 bytes cover offset 16 plus a signature of four characters. A longer signature could be
    // read past the checked size.
    return data.size() >= 20 &&
           std::memcmp(data.data() + 16, signature.data(), signature.size()) == 0;
}

// Maps the drawn image box onto the item's box of `w` by `h` for an Exif
// orientation; the drawn box is h by w for 5 to 8.
pdfw::Transform orientation_transform(uint32_t orientation, float w, float h) {
    // Each entry is {a, b, c, d, e, f}, with x' = ax + cy + e and y' = bx + dy + f. For
    // orientation 6 on an item of 200 by 100, the drawn box is 100 by 200: its corner (0, 0) lands
    // on (200, 0) and (100, 200) lands on (0, 100), so the item's box is exactly filled.
    switch (orientation) {
        case 2:
            return {-1, 0, 0, 1, w, 0};
        case 3:
            return {-1, 0, 0, -1, w, h};
        case 4:
            return {1, 0, 0, -1, 0, h};
        case 5:
            return {0, 1, 1, 0, 0, 0};
        case 6:
            return {0, 1, -1, 0, w, 0};
        case 7:
            return {0, -1, -1, 0, w, h};
        case 8:
            return {0, -1, 1, 0, 0, h};
        default:
            return {};
    }
}

// NaN, infinite, zero and negative sizes all fail, and callers then draw nothing without reporting
// an error.
bool valid_size(float w, float h) {
    return std::isfinite(w) && std::isfinite(h) && w > 0.0f && h > 0.0f;
}

bool is_jpeg(const DecodedRaster& raster) {
    // The pointer is null for a raster that is not in an exchange format, so it is tested before
    // it is read.
    const ExchangeRasterFormat* format = raster.format.exchange();
    return format && *format == ExchangeRasterFormat::Jpg;
}

std::expected<pdfw::Image, std::string> convert_raster_image_uncached(
    const Rc<DecodedRaster>& raster, bool interpolate) {
    // A JPEG hands over its encoded bytes with its profile unchecked. Other rasters are wrapped in
    // a PdfBitmapImage, which does no pixel work until a channel is asked for and filters the
    // profile itself.
    if (is_jpeg(*raster)) {
        std::optional<pdfw::SharedBytes> icc;
        if (raster->icc_profile) icc = writer_bytes(*raster->icc_profile);
        return pdfw::Image::jpeg(writer_bytes(raster->data), std::move(icc), interpolate);
    }
    return pdfw::Image::raster(std::make_shared<PdfBitmapImage>(raster, interpolate), interpolate);
}

// Cairo's write callback: the closure is the output vector, and the data is valid only during the
// call, so it is copied.
cairo_status_t append_to_vector(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// A PDF surface of cairo's in the oldest version the writer exports, so that
// a converted drawing fits under every export target.
cairo_surface_t* converter_surface(const CairoCalls& cairo, std::vector<uint8_t>& out, double width,
                                   double height) {
    // Cairo keeps the address of the vector and may write to it until the surface is finished, so
    // the vector must neither move nor go away before then.
    cairo_surface_t* surface =
        cairo.pdf_surface_create_for_stream(append_to_vector, &out, width, height);
    cairo.pdf_surface_restrict_to_version(surface, CAIRO_PDF_VERSION_1_4);
    return surface;
}

// Pages are recorded on several threads, but an SVG drawing goes through
// librsvg into pango, fontconfig and HarfBuzz, and cairo's PDF surface reads
// the time zone: shared state of those libraries that two drawings at once
// were seen to write together. One drawing runs at a time.
std::mutex& svg_drawing_lock() {
    static std::mutex lock;
    return lock;
}

std::expected<pdfw::PdfSource, std::string> convert_svg_image_uncached(const DecodedSvg& svg,
                                                                       float width, float height) {
    // Looked up before the lock is taken: without cairo the call fails at once and waits for no
    // other drawing.
    const CairoCalls* cairo = cairo_calls();
    if (!cairo) return std::unexpected(std::string(kCairoMissing));
    // Held until the function returns, so that it also covers finishing the surface, when cairo
    // writes out the PDF.
    const std::lock_guard hold(svg_drawing_lock());
    auto pdf = std::make_shared<std::vector<uint8_t>>();
    cairo_surface_t* target = converter_surface(*cairo, *pdf, width, height);
    cairo_t* cr = cairo->create(target);
    const bool drawn = svg_render(svg, cr, width, height);
    // The order matters: the context is released first, finishing then writes the rest of the file
    // into the vector, and the status is read after that so it includes write errors, but before
    // the surface is destroyed.
    cairo->destroy(cr);
    cairo->surface_finish(target);
    const cairo_status_t status = cairo->surface_status(target);
    cairo->surface_destroy(target);
    if (!drawn) return std::unexpected(std::string("the SVG renderer refused to draw it"));
    if (status != CAIRO_STATUS_SUCCESS) return std::unexpected(cairo->status_to_string(status));
    // The shared vector travels along as the owner of the bytes, so the source can outlive this
    // call.
    return pdfw::PdfSource::from_bytes(pdfw::SharedBytes{pdf, *pdf});
}

std::expected<SvgGlyphPage, std::string> convert_svg_glyph_uncached(std::string_view document,
                                                                    uint16_t glyph) {
    const CairoCalls* cairo = cairo_calls();
    if (!cairo) return std::unexpected(std::string(kCairoMissing));
    const std::lock_guard hold(svg_drawing_lock());
    auto pdf = std::make_shared<std::vector<uint8_t>>();
    // These stay null if the renderer never calls back with an ink box, which is why the clean-up
    // below tests each of them.
    cairo_surface_t* target = nullptr;
    cairo_t* cr = nullptr;
    SvgGlyphBox box;
    // The page size is known only once the renderer has measured the glyph, so the surface is made
    // inside the callback. The box is kept as well, because the page has only the ink's width and
    // height, not its position.
    const bool drawn = svg_render_glyph(document, glyph, [&](const SvgGlyphBox& ink) -> cairo_t* {
        box = ink;
        target = converter_surface(*cairo, *pdf, ink.width, ink.height);
        cr = cairo->create(target);
        return cr;
    });
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (cr) cairo->destroy(cr);
    if (target) {
        cairo->surface_finish(target);
        status = cairo->surface_status(target);
        cairo->surface_destroy(target);
    }
    if (!drawn) return std::unexpected(std::string("the SVG glyph could not be drawn"));
    if (status != CAIRO_STATUS_SUCCESS) return std::unexpected(cairo->status_to_string(status));
    auto source = pdfw::PdfSource::from_bytes(pdfw::SharedBytes{pdf, *pdf});
    if (!source) return std::unexpected(source.error());
    return SvgGlyphPage{*std::move(source), box};
}

// An image whose box stays empty in the file: the conversion's reason goes
// into the hints.
Diagnostic empty_image_warning(NodeSpan span, std::string_view message, std::string_view reason) {
    Diagnostic warning;
    warning.span = span;
    warning.message = SharedString(message);
    warning.severity = Severity::warning;
    // The specific reason comes before the general hint, and an empty one is left out rather than
    // shown as a blank hint.
    if (!reason.empty()) warning.hints.push_back(SharedString(reason));
    warning.hints.push_back(SharedString("the image stays empty in PDF export"));
    return warning;
}

DiagResult<void> draw_raster(ExportContext& context, const DecodedImage& image, float w, float h,
                             pdfw::Surface& surface, NodeSpan span) {
    const Rc<DecodedRaster>& raster = image.raster();
    // The orientation is applied only to a JPEG, whose encoded bytes go to the writer as they are,
    // so the turn has to come from the transform. Other formats count as orientation 1.
    const std::optional<uint32_t> exif = is_jpeg(*raster) ? raster->exif_orientation : std::nullopt;
    const uint32_t orientation = exif.value_or(1);
    const bool turned = orientation >= 5 && orientation <= 8;
    surface.push_transform(orientation_transform(orientation, w, h));
    // Only an explicit smooth setting asks for interpolation; an unset scaling counts as no.
    const bool interpolate =
        image.scaling().custom && *image.scaling().custom == ImageScalingHint::smooth;
    auto converted = convert_raster_image(raster, interpolate);
    if (!converted) {
        // The orientation transform is already pushed, so the failure path has to pop it too, or
        // the surface's stack would be out of balance for the caller.
        surface.pop();
        return error_at_span(span,
                             SharedString("failed to process image (" + converted.error() + ")"));
    }
    // Each distinct image is listed once, with the span of its first use; later uses of an equal
    // image leave that span alone. An image is listed even when its size keeps it from being
    // drawn.
    bool known = false;
    for (const auto& [seen, first_span] : context.images) known = known || seen == *converted;
    if (!known) context.images.emplace_back(*converted, span);
    // The size is given in the image's own axes, before the turn. An item of 200 by 100 with
    // orientation 6 is drawn as 100 by 200, and the transform brings it back to 200 by 100.
    const float drawn_w = turned ? h : w;
    const float drawn_h = turned ? w : h;
    if (valid_size(drawn_w, drawn_h)) surface.draw_image(*converted, {drawn_w, drawn_h});
    surface.pop();
    return {};
}

DiagResult<void> draw_image(ExportContext& context, const DecodedImage& image, float w, float h,
                            pdfw::Surface& surface, NodeSpan span) {
    // The kinds fail differently: a raster that cannot be converted returns an error, while a
    // refused SVG or PDF page adds a warning and returns success.
    switch (image.kind()) {
        case DecodedImageKind::Raster:
            return draw_raster(context, image, w, h, surface, span);
        case DecodedImageKind::Svg: {
            // Checked before converting, since the size becomes that of the cairo surface and part
            // of the memo key.
            if (!valid_size(w, h)) return {};
            auto page = convert_svg_image(*image.svg(), w, h);
            // A refused drawing leaves the box empty, and says so.
            if (!page) {
                context.warnings.warn(
                    empty_image_warning(span, "the SVG image could not be drawn", page.error()));
                return {};
            }
            surface.draw_pdf_page(*page, 0, {w, h}, pdfw::PdfPageOrigin::OwnDrawing);
            return {};
        }
        case DecodedImageKind::PdfPage: {
            if (!valid_size(w, h)) return {};
            auto source = convert_pdf_image(*image.pdf_page());
            if (!source) {
                context.warnings.warn(
                    empty_image_warning(span, "the PDF image could not be drawn", source.error()));
                return {};
            }
            // The source holds the whole PDF document, so the wanted page is picked here by its
            // index; a converted SVG has a single page, 0.
            surface.draw_pdf_page(*source, image.pdf_page()->page_index, {w, h});
            return {};
        }
    }
    return {};
}

}  // namespace

uint8_t alpha_from_u16(uint16_t a) {
    return colour_from_u16(a);
}

uint8_t alpha_from_float(float a) {
    // NaN counts as opaque, so a broken alpha value leaves the pixel visible. Negative values
    // become 0, and 0.5 becomes 128.
    if (std::isnan(a) || a >= 1.0f) return 255;
    if (a < 0.0f) return 0;
    return uint8_t(std::round(a * 255.0f));
}

PdfBitmapImage::PdfBitmapImage(Rc<DecodedRaster> raster, bool interpolate)
    : raster_(std::move(raster)), interpolate_(interpolate) {}

uint32_t PdfBitmapImage::width() const {
    return raster_->width();
}

uint32_t PdfBitmapImage::height() const {
    return raster_->height();
}

pdfw::ImageColorSpace PdfBitmapImage::color_space() const {
    // Must match the one or three samples per pixel that color_channel writes.
    return is_gray(raster_->pixels->layout()) ? pdfw::ImageColorSpace::Gray
                                              : pdfw::ImageColorSpace::Rgb;
}

std::optional<pdfw::SharedBytes> PdfBitmapImage::icc_profile() const {
    if (!raster_->icc_profile) return std::nullopt;
    // A profile is passed on only for 8-bit layouts and only if its colour space fits the samples,
    // so an RGB profile on a Luma8 raster is dropped. The 16-bit and float layouts go without one.
    switch (raster_->pixels->layout()) {
        case PixelBufferLayout::Luma8:
        case PixelBufferLayout::LumaA8:
            if (!profile_space_is(*raster_->icc_profile, "GRAY")) return std::nullopt;
            break;
        case PixelBufferLayout::Rgb8:
        case PixelBufferLayout::Rgba8:
            // The trailing space is part of the four-byte signature.
            if (!profile_space_is(*raster_->icc_profile, "RGB ")) return std::nullopt;
            break;
        default:
            return std::nullopt;
    }
    return writer_bytes(*raster_->icc_profile);
}

std::vector<uint8_t> PdfBitmapImage::color_channel() const {
    // Concurrent callers wait here until the first has filled color_, which is not changed
    // afterwards, so the copy returned below needs no lock.
    std::call_once(color_once_, [this] {
        const PixelBuffer& pixels = *raster_->pixels;
        const PixelBufferLayout layout = pixels.layout();
        const std::span<const uint8_t> in = pixels.samples();
        // Widened before multiplying, because the product of two 32-bit sizes can pass 32 bits:
        // 70000 by 70000 is 4.9 billion pixels.
        const size_t count = size_t(pixels.width()) * pixels.height();
        const size_t stride = pixel_buffer_bytes_per_pixel(layout);
        // These layouts already are 8-bit colour without alpha, so the samples are taken over
        // unchanged.
        if (layout == PixelBufferLayout::Luma8 || layout == PixelBufferLayout::Rgb8) {
            color_.assign(in.begin(), in.end());
            return;
        }
        const size_t channels = is_gray(layout) ? 1 : 3;
        color_.resize(count * channels);
        for (size_t i = 0; i < count; ++i) {
            // The stride steps over a whole input pixel, alpha included, while the output is
            // packed. In Rgba16, pixel 2 starts at byte 16 and its green sample at byte 18, and
            // green goes to output byte 7.
            const uint8_t* p = in.data() + i * stride;
            uint8_t* out = color_.data() + i * channels;
            for (size_t c = 0; c < channels; ++c) {
                switch (layout) {
                    case PixelBufferLayout::LumaA8:
                    case PixelBufferLayout::Rgba8:
                        out[c] = p[c];
                        break;
                    case PixelBufferLayout::Luma16:
                    case PixelBufferLayout::LumaA16:
                    case PixelBufferLayout::Rgb16:
                    case PixelBufferLayout::Rgba16:
                        out[c] = colour_from_u16(u16_at(p + 2 * c));
                        break;
                    case PixelBufferLayout::Rgb32F:
                    case PixelBufferLayout::Rgba32F:
                        out[c] = colour_from_float(f32_at(p + 4 * c));
                        break;
                    default:
                        break;
                }
            }
        }
    });
    return color_;
}

std::optional<std::vector<uint8_t>> PdfBitmapImage::alpha_channel() const {
    std::call_once(alpha_once_, [this] {
        const PixelBuffer& pixels = *raster_->pixels;
        const PixelBufferLayout layout = pixels.layout();
        // Alpha follows the colour samples, so its offset is their total size: 1 or 2 bytes after
        // one gray sample, 3 after three bytes, 6 after three 16-bit samples and 12 after three
        // floats.
        size_t offset = 0;
        switch (layout) {
            case PixelBufferLayout::LumaA8:
            case PixelBufferLayout::LumaA16:
            case PixelBufferLayout::Rgba32F:
                offset = layout == PixelBufferLayout::LumaA8    ? 1
                         : layout == PixelBufferLayout::LumaA16 ? 2
                                                                : 12;
                break;
            case PixelBufferLayout::Rgba8:
                offset = 3;
                break;
            case PixelBufferLayout::Rgba16:
                offset = 6;
                break;
            default:
                // A layout without alpha leaves alpha_ unset, and the caller gets nullopt rather
                // than an opaque channel.
                return;
        }
        const std::span<const uint8_t> in = pixels.samples();
        const size_t count = size_t(pixels.width()) * pixels.height();
        const size_t stride = pixel_buffer_bytes_per_pixel(layout);
        std::vector<uint8_t> alpha(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = in.data() + i * stride + offset;
            switch (layout) {
                case PixelBufferLayout::LumaA8:
                case PixelBufferLayout::Rgba8:
                    alpha[i] = *p;
                    break;
                case PixelBufferLayout::LumaA16:
                case PixelBufferLayout::Rgba16:
                    alpha[i] = alpha_from_u16(u16_at(p));
                    break;
                default:
                    alpha[i] = alpha_from_float(f32_at(p));
                    break;
            }
        }
        alpha_ = std::move(alpha);
    });
    return alpha_;
}

std::array<uint64_t, 2> PdfBitmapImage::identity() const {
    // Built from the same values as the memo key in convert_raster_image, so wrappers of equal
    // rasters with the same flag have equal identities, and a different flag sets them apart.
    Hasher128 hasher;
    hasher.write_u64(raster_->hash.lo);
    hasher.write_u64(raster_->hash.hi);
    hasher.write_u8(interpolate_ ? 1 : 0);
    const Hash128 id = hasher.finish128();
    return {id.lo, id.hi};
}

std::expected<pdfw::Image, std::string> convert_raster_image(const Rc<DecodedRaster>& raster,
                                                             bool interpolate) {
    static NoDestructor<MemoCache<std::expected<pdfw::Image, std::string>>> cache;
    Hasher128 key;
    key.write_u64(raster->hash.lo);
    key.write_u64(raster->hash.hi);
    key.write_u8(interpolate ? 1 : 0);
    return cache->call(key.finish128(),
                       [&] { return convert_raster_image_uncached(raster, interpolate); });
}

std::expected<pdfw::PdfSource, std::string> convert_pdf_image(const DecodedPdfPage& page) {
    static NoDestructor<MemoCache<std::expected<pdfw::PdfSource, std::string>>> cache;
    const Rc<PdfSourceDocument>& document = page.document;
    // The page index is deliberately no part of the key, so several pages taken from one document
    // share a single source.
    return cache->call(document->hash,
                       [&] { return pdfw::PdfSource::from_bytes(writer_bytes(document->data)); });
}

std::expected<SvgGlyphPage, std::string> convert_svg_glyph(std::string_view document,
                                                           uint16_t glyph) {
    static NoDestructor<MemoCache<std::expected<SvgGlyphPage, std::string>>> cache;
    Hasher128 key;
    key.write_str(document);
    key.write_u16(glyph);
    return cache->call(key.finish128(),
                       [&] { return convert_svg_glyph_uncached(document, glyph); });
}

bool draw_svg_glyph(pdfw::Surface& surface, std::string_view document, uint16_t glyph) {
    auto converted = convert_svg_glyph(document, glyph);
    // Returns before anything is pushed, so the surface is untouched when the caller falls back to
    // the outline.
    if (!converted) return false;
    const SvgGlyphBox& box = converted->box;
    // The converted page starts at its own origin; this moves it back to where the ink lies in the
    // glyph's coordinates.
    surface.push_transform(pdfw::Transform{1, 0, 0, 1, float(box.x), float(box.y)});
    surface.draw_pdf_page(converted->page, 0, {float(box.width), float(box.height)},
                          pdfw::PdfPageOrigin::OwnDrawing);
    surface.pop();
    return true;
}

std::expected<pdfw::PdfSource, std::string> convert_svg_image(const DecodedSvg& svg, float width,
                                                              float height) {
    static NoDestructor<MemoCache<std::expected<pdfw::PdfSource, std::string>>> cache;
    Hasher128 key;
    const Hash128 svg_hash = svg.hash();
    key.write_u64(svg_hash.lo);
    key.write_u64(svg_hash.hi);
    // The exact bits of the size are hashed, so even a tiny difference in width makes a separate
    // drawing.
    key.write_u32(std::bit_cast<uint32_t>(width));
    key.write_u32(std::bit_cast<uint32_t>(height));
    return cache->call(key.finish128(),
                       [&] { return convert_svg_image_uncached(svg, width, height); });
}

DiagResult<void> handle_image(ExportContext& context, PageContext& page, const DecodedImage& image,
                              AbsoluteLength width, AbsoluteLength height, pdfw::Surface& surface,
                              NodeSpan span) {
    TimingScope timing("handle image");
    context.image_spans.insert(span.bits);
    TaggedSurface tagged = update_image_tagging(context, page, surface, image, width, height);
    // From here on drawing goes to the surface the tagging returned, not to the parameter.
    pdfw::Surface& target = *tagged.surface;
    target.set_location(location_token(span));
    target.push_transform(to_pdf_transform(page.state().transform));
    // The result is held rather than returned at once, so that the transform, the location and the
    // tagging are closed in reverse order on failure as well.
    DiagResult<void> drawn = draw_image(context, image, to_pt(width), to_pt(height), target, span);
    target.pop();
    target.set_location(std::nullopt);
    end_item_tagging(context, tagged);
    return drawn;
}

}  // namespace quorel::pdf
