// Image loading for layout and the outputs: the format decision, the loader
// of the format, and the shared decoded image.
#include "quorel/visualize/image/decoded.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/loading/load_error.hpp"
#include "quorel/text/font/font_family.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/visualize/image/detect.hpp"
#include "quorel/visualize/image/image_elem.hpp"

namespace quorel {

namespace {

// Both the constructors and the decoded_image_new overloads go through this function, so the key
// an image is cached under equals the hash the finished image computes for itself. A new input
// that makes two images differ has to be written here, or the cache would treat them as one.
void hash_image_inputs(Hasher128& h, DecodedImageKind kind, const Hash128& record,
                       const std::optional<SharedString>& alt,
                       const Smart<ImageScalingHint>& scaling) {
    // Keeps a raster, an SVG and a PDF page apart even if their records had the same hash.
    h.write_u8(static_cast<uint8_t>(kind));
    h.write_hash(record);
    // The presence flag separates a missing alternative text from an empty one; without it both
    // would add no text to tell them apart.
    h.write_bool(alt.has_value());
    if (alt) h.write_str(alt->view());
    // Auto writes 0 and a custom hint writes its enumerator value plus one, so a hint whose value
    // is 0 writes 1 and cannot be mistaken for auto.
    h.write_u8(scaling.is_auto() ? 0 : 1 + static_cast<uint8_t>(*scaling.custom));
}

// "2.0", "0.5": the shortest form, always with a fraction part.
std::string float_debug(double v) {
    std::string out = fmt::format("{}", v);
    // fmt prints 2.0 as "2", which becomes "2.0" here. Text with a point or an exponent stays as
    // it is, and the "n" in the set spares "nan" and "inf".
    if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
    return out;
}

}  // namespace

// The body hashes the members and not the parameters, because raster and alt have been moved from
// by then. The raster must not be null, as its hash is read at once.
DecodedImage::DecodedImage(Rc<DecodedRaster> raster, std::optional<SharedString> alt,
                           Smart<ImageScalingHint> scaling)
    : kind_(DecodedImageKind::Raster),
      raster_(std::move(raster)),
      alt_(std::move(alt)),
      scaling_(scaling) {
    Hasher128 h;
    hash_image_inputs(h, kind_, raster_->hash, alt_, scaling_);
    hash_ = h.finish128();
}

// Works as the raster constructor does, with the hash taken from the SVG record's hash().
DecodedImage::DecodedImage(Rc<DecodedSvg> svg, std::optional<SharedString> alt,
                           Smart<ImageScalingHint> scaling)
    : kind_(DecodedImageKind::Svg), svg_(std::move(svg)), alt_(std::move(alt)), scaling_(scaling) {
    Hasher128 h;
    hash_image_inputs(h, kind_, svg_->hash(), alt_, scaling_);
    hash_ = h.finish128();
}

// A page is known by its document and index.
Hash128 page_hash(const DecodedPdfPage& page) {
    // Only the document's hash and the index count. Two records made separately for the same page
    // of the same document therefore hash alike, while two pages of one document differ.
    Hasher128 h;
    h.write_hash(page.document->hash);
    h.write_u32(page.page_index);
    return h.finish128();
}

// The page's identity comes from page_hash, the same function the PDF overload of
// decoded_image_new uses for its key; the two must stay in step.
DecodedImage::DecodedImage(Rc<DecodedPdfPage> page, std::optional<SharedString> alt,
                           Smart<ImageScalingHint> scaling)
    : kind_(DecodedImageKind::PdfPage),
      pdf_(std::move(page)),
      alt_(std::move(alt)),
      scaling_(scaling) {
    Hasher128 h;
    hash_image_inputs(h, kind_, page_hash(*pdf_), alt_, scaling_);
    hash_ = h.finish128();
}

// Each constructor fills one of the three record pointers and sets kind_ to match, so the switch
// must read only the pointer that belongs to the kind.
double DecodedImage::width() const {
    switch (kind_) {
        case DecodedImageKind::Raster:
            return raster_->width();
        case DecodedImageKind::Svg:
            return svg_->width();
        case DecodedImageKind::PdfPage:
            return pdf_->width;
    }
    // Reached only if kind_ holds none of the three values; throwing also keeps the function from
    // ending without a result.
    throw_internal_error("decoded image: unknown kind");
}
double DecodedImage::height() const {
    switch (kind_) {
        case DecodedImageKind::Raster:
            return raster_->height();
        case DecodedImageKind::Svg:
            return svg_->height();
        case DecodedImageKind::PdfPage:
            return pdf_->height;
    }
    throw_internal_error("decoded image: unknown kind");
}
// A raster passes on the density found when it was loaded. SVGs and PDF pages have fixed ones, so
// a PDF page 144 units wide measures 144 / 72 = 2 inches, and an SVG of the same width 1.5 inches.
std::optional<double> DecodedImage::dpi() const {
    switch (kind_) {
        case DecodedImageKind::Raster:
            return raster_->dpi;
        case DecodedImageKind::Svg:
            return 96.0;
        case DecodedImageKind::PdfPage:
            return 72.0;
    }
    // An unknown kind gives no density here, where width() and height() throw.
    return std::nullopt;
}
ImageFormatSpec DecodedImage::format() const {
    switch (kind_) {
        case DecodedImageKind::Raster:
            return ImageFormatSpec{raster_->format};
        case DecodedImageKind::Svg:
            return ImageFormatSpec{VectorImageFormat::Svg};
        case DecodedImageKind::PdfPage:
            // Leaves the switch for the return below it, which thus serves both PDF pages and the
            // end of the function.
            break;
    }
    return ImageFormatSpec{VectorImageFormat::Pdf};
}

// An SVG of 100 by 50 without alternative text gives "Image { format: Svg, width: 100.0, height:
// 50.0, alt: None, scaling: Auto }".
std::string DecodedImage::debug() const {
    std::string out = "Image { format: " + image_format_debug(format());
    out += ", width: " + float_debug(width()) + ", height: " + float_debug(height()) + ", alt: ";
    out += alt_ ? "Some(" + repr_string(alt_->view()).str() + ")" : std::string("None");
    out += ", scaling: ";
    if (scaling_.is_auto()) {
        out += "Auto";
    } else {
        // Two custom hints are told apart; whatever is not smooth prints as pixelated.
        out +=
            *scaling_.custom == ImageScalingHint::smooth ? "Custom(Smooth)" : "Custom(Pixelated)";
    }
    return out + " }";
}

// Callers get a shared image through the cache of this overload. Each of the three overloads has a
// cache of its own, and the kind is part of the key as well.
Rc<DecodedImage> decoded_image_new(Rc<DecodedRaster> raster, std::optional<SharedString> alt,
                                   Smart<ImageScalingHint> scaling) {
    static NoDestructor<MemoCache<Rc<DecodedImage>>> cache;
    Hasher128 h;
    hash_image_inputs(h, DecodedImageKind::Raster, raster->hash, alt, scaling);
    // The key must be complete before the lambda runs, since the lambda captures the parameters by
    // reference and moves them into the new image.
    return cache->call(h.finish128(), [&] {
        return make_rc<DecodedImage>(std::move(raster), std::move(alt), scaling);
    });
}

Rc<DecodedImage> decoded_image_new(Rc<DecodedSvg> svg, std::optional<SharedString> alt,
                                   Smart<ImageScalingHint> scaling) {
    static NoDestructor<MemoCache<Rc<DecodedImage>>> cache;
    Hasher128 h;
    // The kind written here has to be the one the SVG constructor sets, or the key and the image's
    // own hash would part.
    hash_image_inputs(h, DecodedImageKind::Svg, svg->hash(), alt, scaling);
    return cache->call(h.finish128(), [&] {
        return make_rc<DecodedImage>(std::move(svg), std::move(alt), scaling);
    });
}

Rc<DecodedImage> decoded_image_new(Rc<DecodedPdfPage> page, std::optional<SharedString> alt,
                                   Smart<ImageScalingHint> scaling) {
    static NoDestructor<MemoCache<Rc<DecodedImage>>> cache;
    Hasher128 h;
    // The page is read through page_hash while the pointer is still held; the lambda below moves
    // it away.
    hash_image_inputs(h, DecodedImageKind::PdfPage, page_hash(*page), alt, scaling);
    return cache->call(h.finish128(), [&] {
        return make_rc<DecodedImage>(std::move(page), std::move(alt), scaling);
    });
}

namespace {

// The hints keep the order in which they are given.
Diagnostic warning_at(NodeSpan span, std::string message,
                      std::initializer_list<std::string> hints) {
    Diagnostic warning;
    warning.span = span;
    warning.message = SharedString(message);
    warning.severity = Severity::warning;
    for (const std::string& hint : hints) warning.hints.push_back(SharedString(hint));
    return warning;
}

// The document's families: the text font list, then the fallback families
// when fallback is on.
std::vector<SharedString> svg_families(const StyleChain& styles) {
    // A family that stands in both lists is entered twice; nothing here removes duplicates, and
    // the document's own fonts stay in front.
    std::vector<SharedString> names;
    for (const FontFamily& family : text_font_in(styles).families) names.push_back(family.name);
    if (text_fallback_in(styles))
        for (const FontFamily& family : default_font_list()) names.push_back(family.name);
    return names;
}

// Warns about foreign objects, works out the base for relative links, then parses with the
// document's font families and wraps the result. The alternative text and scaling are resolved
// last, once the SVG has loaded.
DiagResult<Rc<DecodedImage>> load_svg_image(const ImageElem& image, PassContext& engine,
                                            const StyleChain& styles, NodeSpan span) {
    const Loaded& loaded = image.source.loaded;
    std::span<const uint8_t> data = bytes_data(loaded.data);
    static constexpr std::string_view foreign = "<foreignObject";
    // A plain search over the raw bytes, done before any parsing. A hit only warns, and loading
    // goes on; without a sink the warning is dropped.
    if (std::search(data.begin(), data.end(), foreign.begin(), foreign.end()) != data.end() &&
        engine.sink) {
        engine.sink->warn(
            warning_at(span, "image contains foreign object",
                       {"SVG images with foreign objects might render incorrectly in Quorel",
                        "see " + std::string(kSvgForeignObjectInfo) + " for more information"}));
    }
    // Relative links resolve against the image file, or, for bytes, against
    // the file holding the call.
    std::optional<syntax::FileId> base;
    if (image.source.given.is_path()) {
        // A path whose origin is the default FileId leaves the base empty. It does not fall back
        // to the file holding the call.
        if (loaded.origin != syntax::FileId{}) base = loaded.origin;
    } else if (auto id = span.file_id()) {
        base = *id;
    }
    // The host is dereferenced in the load_svg call below, so its absence has to be caught first.
    if (!engine.host) throw_internal_error("image: loading without a compile host");
    std::vector<SharedString> families = svg_families(styles);
    SvgResult svg = load_svg(loaded.data, *engine.host, families, base);
    // The error is placed with the help of the loaded data, not with the span of the call as the
    // other failures here are.
    if (!svg) return std::unexpected(loaded_error_at(loaded, svg.error()));
    return decoded_image_new(std::move(*svg), image_alt(image, styles),
                             image_scaling(image, styles));
}

// Loads the whole document first, then picks one page of it. Errors end the load, while the two
// warnings leave the image usable.
DiagResult<Rc<DecodedImage>> load_pdf_image(const ImageElem& image, PassContext& engine,
                                            const StyleChain& styles, NodeSpan span) {
    PdfDocumentResult document = load_pdf_document(image.source.loaded.data);
    if (!document) {
        // Encryption gets its own message because the user can act on it; the other load errors
        // share the general one below.
        if (document.error() == PdfLoadError::Encrypted)
            return hinted_error_at_span(
                span, HintedMessage{SharedString("the PDF is encrypted or password-protected"),
                                    SharedString("such PDFs are currently not supported"),
                                    SharedString("preprocess the PDF to remove the encryption")});
        return hinted_error_at_span(
            span, HintedMessage{SharedString("the PDF could not be loaded"),
                                SharedString("perhaps the PDF file is malformed")});
    }
    // Before the page is looked up, so that it comes with a page error too.
    if ((*document)->has_optional_content && engine.sink)
        engine.sink->warn(
            warning_at(span, "PDF contains optional content groups",
                       {"the image might display incorrectly in PDF export",
                        "preprocess the PDF to flatten or remove optional content groups"}));
    // The number counts from 1, as the user writes it; the index passed on counts from 0.
    uint64_t page = image_page(image, styles);
    std::optional<Rc<DecodedPdfPage>> decoded;
    // Testing for at least 1 first keeps page 0 from wrapping round in the subtraction. The upper
    // bound keeps the cast exact: page 4294967297 would otherwise become index 0 and show the
    // first page.
    if (page >= 1 && page - 1 <= UINT32_MAX)
        decoded = load_pdf_page_image(*document, static_cast<uint32_t>(page - 1));
    // Covers both a number outside the range above and an index the document does not have. Page 5
    // of a single-page document gives "page 5 does not exist" and "the document only has 1 page".
    if (!decoded) {
        size_t count = (*document)->page_count();
        return hinted_error_at_span(
            span, HintedMessage{SharedString(fmt::format("page {} does not exist", page)),
                                SharedString(fmt::format("the document only has {} page{}", count,
                                                         count == 1 ? "" : "s"))});
    }
    if ((*decoded)->drawings > kPdfPageDrawingLimit && engine.sink)
        engine.sink->warn(warning_at(
            span, "PDF page calls its form XObjects too often to be converted",
            {fmt::format("it draws more than {} times with them expanded", kPdfPageDrawingLimit),
             "the image stays empty in SVG and HTML export; PDF export shows it"}));
    return decoded_image_new(std::move(*decoded), image_alt(image, styles),
                             image_scaling(image, styles));
}

}  // namespace

// Decides the format, then hands over to the SVG, PDF or raster loader. Whichever runs, its result
// ends in decoded_image_new, so equal images can be shared.
DiagResult<Rc<DecodedImage>> load_element_image(const Content& content, PassContext& engine,
                                                const StyleChain& styles) {
    const ImageElem* image = content_as<ImageElem>(content);
    // Content of another type is a mistake of the calling code, not of the user, hence an internal
    // error and no diagnostic.
    if (!image) throw_internal_error("load_element_image: not an image");
    const NodeSpan span = content.span();
    ImageFormatSpec format = QTRY(decide_image_format(*image, styles, span));
    // A format is either vector or raster. Both vector cases return inside this block, so
    // format.raster() can be dereferenced after it.
    if (const VectorImageFormat* vector = format.vector()) {
        if (*vector == VectorImageFormat::Svg) return load_svg_image(*image, engine, styles, span);
        return load_pdf_image(*image, engine, styles, span);
    }
    RasterResult raster =
        load_raster_image(image->source.loaded.data, *format.raster(), image_icc(*image, styles));
    if (!raster) {
        const SharedString& message = raster.error();
        // The raster loader reports failures as text alone, so a refused file is recognised by
        // these words. If the wording changes where the message is made, the hints about the
        // project root disappear.
        if (message.view().find("(access denied)") != std::string_view::npos)
            return hinted_error_at_span(
                span,
                HintedMessage{message, SharedString("cannot read file outside of project root"),
                              SharedString("you can adjust the project root with the --root "
                                           "argument")});
        return error_at_span(span, message);
    }
    return decoded_image_new(std::move(*raster), image_alt(*image, styles),
                             image_scaling(*image, styles));
}

}  // namespace quorel
