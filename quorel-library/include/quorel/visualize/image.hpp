#pragma once
// A decoded image as frames carry it, shared and immutable.
#include <cstdint>
#include <optional>

#include "quorel/utils/shared_string.hpp"

namespace quorel {

enum class DecodedImageKind : uint8_t { Raster, Svg, PdfPage };
enum class ImageScalingHint : uint8_t { Smooth, Pixelated };

// The decoded record of each kind joins these fields with the loaders.
struct DecodedImage {
    DecodedImageKind kind = DecodedImageKind::Raster;
    std::optional<SharedString> alt;
    // None: auto, the viewer chooses.
    std::optional<ImageScalingHint> scaling;
};

}  // namespace quorel
