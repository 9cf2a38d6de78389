// Image loading for layout and the outputs: the format decision, the loader
// of the format, and the shared decoded image.
#include "quorel/visualize/image/decoded.hpp"

#include <fmt/format.h>

#include "quorel/foundations/content.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/visualize/image/detect.hpp"
#include "quorel/visualize/image/image_elem.hpp"

namespace quorel {

namespace {

void hash_image_inputs(Hasher128& h, DecodedImageKind kind, const Hash128& record,
                       const std::optional<SharedString>& alt, const Smart<ImageScalingHint>& scaling) {
    h.write_u8(static_cast<uint8_t>(kind));
    h.write_hash(record);
    h.write_bool(alt.has_value());
    if (alt) h.write_str(alt->view());
    h.write_u8(scaling.is_auto() ? 0 : 1 + static_cast<uint8_t>(*scaling.custom));
}

// "2.0", "0.5": the shortest form, always with a fraction part.
std::string float_debug(double v) {
    std::string out = fmt::format("{}", v);
    if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
    return out;
}

}  // namespace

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

double DecodedImage::width() const {
    return raster_->width();
}
double DecodedImage::height() const {
    return raster_->height();
}
std::optional<double> DecodedImage::dpi() const {
    return raster_->dpi;
}
ImageFormatSpec DecodedImage::format() const {
    return ImageFormatSpec{raster_->format};
}

std::string DecodedImage::debug() const {
    std::string out = "Image { format: " + image_format_debug(format());
    out += ", width: " + float_debug(width()) + ", height: " + float_debug(height()) + ", alt: ";
    out += alt_ ? "Some(" + repr_string(alt_->view()).str() + ")" : std::string("None");
    out += ", scaling: ";
    if (scaling_.is_auto()) {
        out += "Auto";
    } else {
        out += *scaling_.custom == ImageScalingHint::smooth ? "Custom(Smooth)" : "Custom(Pixelated)";
    }
    return out + " }";
}

Rc<DecodedImage> decoded_image_new(Rc<DecodedRaster> raster, std::optional<SharedString> alt,
                                   Smart<ImageScalingHint> scaling) {
    static NoDestructor<MemoCache<Rc<DecodedImage>>> cache;
    Hasher128 h;
    hash_image_inputs(h, DecodedImageKind::Raster, raster->hash, alt, scaling);
    return cache->call(h.finish128(), [&] {
        return make_rc<DecodedImage>(std::move(raster), std::move(alt), scaling);
    });
}

DiagResult<Rc<DecodedImage>> load_element_image(const Content& content, PassContext&,
                                                const StyleChain& styles) {
    const ImageElem* image = content_as<ImageElem>(content);
    if (!image) throw_internal_error("load_element_image: not an image");
    const NodeSpan span = content.span();
    ImageFormatSpec format = QTRY(decide_image_format(*image, styles, span));
    if (const VectorImageFormat* vector = format.vector()) {
        throw_internal_error(*vector == VectorImageFormat::Svg
                                 ? "image loading: no SVG loader in this build"
                                 : "image loading: no PDF loader in this build");
    }
    RasterResult raster =
        load_raster_image(image->source.loaded.data, *format.raster(), image_icc(*image, styles));
    if (!raster) {
        const SharedString& message = raster.error();
        if (message.view().find("(access denied)") != std::string_view::npos)
            return hinted_error_at_span(
                span, HintedMessage{message, SharedString("cannot read file outside of project root"),
                                    SharedString("you can adjust the project root with the --root "
                                                 "argument")});
        return error_at_span(span, message);
    }
    return decoded_image_new(std::move(*raster), image_alt(*image, styles), image_scaling(*image, styles));
}

}  // namespace quorel
