#pragma once
// A decoded image as frames carry it: shared, immutable and hashed once, with
// the alternative text and scaling hint of its element. Layout and the
// exporters read its natural size, density and decoded record.
#include <cstdint>
#include <optional>
#include <string>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/visualize/image/format.hpp"
#include "quorel/visualize/image/pdf.hpp"
#include "quorel/visualize/image/raster.hpp"
#include "quorel/visualize/image/svg.hpp"

namespace quorel {

struct PassContext;
struct StyleChain;
class Content;

enum class DecodedImageKind : uint8_t { Raster = 0, Svg = 1, PdfPage = 2 };

class DecodedImage {
  public:
    DecodedImage(Rc<DecodedRaster> raster, std::optional<SharedString> alt,
                 Smart<ImageScalingHint> scaling);
    DecodedImage(Rc<DecodedSvg> svg, std::optional<SharedString> alt,
                 Smart<ImageScalingHint> scaling);
    DecodedImage(Rc<DecodedPdfPage> page, std::optional<SharedString> alt,
                 Smart<ImageScalingHint> scaling);

    DecodedImageKind kind() const { return kind_; }
    // The record of its kind; null for the other kinds.
    const Rc<DecodedRaster>& raster() const { return raster_; }
    const Rc<DecodedSvg>& svg() const { return svg_; }
    const Rc<DecodedPdfPage>& pdf_page() const { return pdf_; }
    const std::optional<SharedString>& alt() const { return alt_; }
    const Smart<ImageScalingHint>& scaling() const { return scaling_; }

    double width() const;
    double height() const;
    // A raster's stated density (layout takes 72 without one); 96 for SVG,
    // 72 for PDF pages.
    std::optional<double> dpi() const;
    ImageFormatSpec format() const;
    Hash128 hash() const { return hash_; }

    // "Image { format: Png, width: 2.0, height: 2.0, alt: None, scaling: Auto }".
    std::string debug() const;

  private:
    DecodedImageKind kind_;
    Rc<DecodedRaster> raster_;
    Rc<DecodedSvg> svg_;
    Rc<DecodedPdfPage> pdf_;
    std::optional<SharedString> alt_;
    Smart<ImageScalingHint> scaling_;
    Hash128 hash_;
};

// Memoised on the kind, the record's hash, the alternative text and the hint,
// so that equal images are one shared record.
Rc<DecodedImage> decoded_image_new(Rc<DecodedRaster> raster, std::optional<SharedString> alt,
                                   Smart<ImageScalingHint> scaling);
Rc<DecodedImage> decoded_image_new(Rc<DecodedSvg> svg, std::optional<SharedString> alt,
                                   Smart<ImageScalingHint> scaling);
Rc<DecodedImage> decoded_image_new(Rc<DecodedPdfPage> page, std::optional<SharedString> alt,
                                   Smart<ImageScalingHint> scaling);

// Decides the format of an image element and loads it through the loader of
// that format; errors stand at the element's span.
DiagResult<Rc<DecodedImage>> load_element_image(const Content& image, PassContext& engine,
                                                const StyleChain& styles);

}  // namespace quorel
