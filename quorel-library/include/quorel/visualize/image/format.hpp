#pragma once
// The values of an image's `format` and `fit`: the encoded and raw raster
// formats, the vector formats, and how an image fills its box. Plain values,
// copied freely; each casts from and back into a language value.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

// Encoded raster files, in the order messages list them.
enum class ExchangeRasterFormat : uint8_t { Png, Jpg, Gif, Webp };
enum class VectorImageFormat : uint8_t { Svg, Pdf };
// Interleaved 8-bit channels of raw pixel data.
enum class PixelLayout : uint8_t { Rgb8, Rgba8, Luma8, Lumaa8 };

uint32_t pixel_layout_channels(PixelLayout layout);
std::string_view exchange_format_name(ExchangeRasterFormat format);
std::string_view vector_format_name(VectorImageFormat format);
std::string_view pixel_layout_name(PixelLayout layout);

// Raw pixels: rows top to bottom, pixels left to right, no padding.
struct PixelFormat {
    PixelLayout encoding = PixelLayout::Rgb8;
    uint32_t width = 0;
    uint32_t height = 0;

    friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

struct RasterFormatSpec {
    std::variant<ExchangeRasterFormat, PixelFormat> repr;

    const ExchangeRasterFormat* exchange() const {
        return std::get_if<ExchangeRasterFormat>(&repr);
    }
    const PixelFormat* pixel() const { return std::get_if<PixelFormat>(&repr); }
    friend bool operator==(const RasterFormatSpec&, const RasterFormatSpec&) = default;
};

struct ImageFormatSpec {
    std::variant<RasterFormatSpec, VectorImageFormat> repr;

    static ImageFormatSpec of(ExchangeRasterFormat f) { return {RasterFormatSpec{f}}; }
    static ImageFormatSpec of(PixelFormat f) { return {RasterFormatSpec{f}}; }
    static ImageFormatSpec of(VectorImageFormat f) { return {f}; }
    const RasterFormatSpec* raster() const { return std::get_if<RasterFormatSpec>(&repr); }
    const VectorImageFormat* vector() const { return std::get_if<VectorImageFormat>(&repr); }
    friend bool operator==(const ImageFormatSpec&, const ImageFormatSpec&) = default;
};

enum class ImageFitMode : uint8_t { Cover, Contain, Stretch };

// The variant, then its payload.
void hash(Hasher128& h, const RasterFormatSpec& format);
void hash(Hasher128& h, const ImageFormatSpec& format);
// "Png", "Pixel(PixelFormat { encoding: Rgb8, width: 2, height: 2 })", "Svg".
std::string image_format_debug(const ImageFormatSpec& format);

template <>
struct Castable<ExchangeRasterFormat> {
    using Output = ExchangeRasterFormat;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<Output> cast_from_value(Value value);
    static Value into_value(Output value);
};
template <>
struct Castable<VectorImageFormat> {
    using Output = VectorImageFormat;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<Output> cast_from_value(Value value);
    static Value into_value(Output value);
};
template <>
struct Castable<PixelLayout> {
    using Output = PixelLayout;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<Output> cast_from_value(Value value);
    static Value into_value(Output value);
};
// A dictionary of "encoding", "width" and "height", read in that order.
template <>
struct Castable<PixelFormat> {
    using Output = PixelFormat;
    static AcceptedInput input() { return AcceptedInput::of_type(NativeTypeId::dictionary); }
    static bool can_cast(const Value& value) { return value.is<Dictionary>(); }
    static HintedMessageResult<Output> cast_from_value(Value value);
    static Value into_value(Output value);
};
template <>
struct Castable<RasterFormatSpec> {
    using Output = RasterFormatSpec;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<Output> cast_from_value(Value value);
    static Value into_value(Output value);
};
template <>
struct Castable<ImageFormatSpec> {
    using Output = ImageFormatSpec;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<Output> cast_from_value(Value value);
    static Value into_value(Output value);
};
template <>
struct Castable<ImageFitMode> {
    using Output = ImageFitMode;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<Output> cast_from_value(Value value);
    static Value into_value(Output value);
};

// The casts of the image's `format` and `fit` fields.
HintedMessageResult<Smart<ImageFormatSpec>> cast_auto_or_image_format(Value value);
HintedMessageResult<ImageFitMode> cast_image_fit(Value value);

}  // namespace quorel
