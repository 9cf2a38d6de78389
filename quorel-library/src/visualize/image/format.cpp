/*
 * Turns image formats, pixel layouts and fit modes into user-facing values and back, and gives
 * them names, hashes and debug text. Constant tables link each enum to its names by position: a
 * cast finds the index of a name and converts it to the enumerator, and naming goes the other way.
 * The wider types build on the narrower ones, so an image format is tried as a raster format
 * first, which is an exchange name or a dictionary describing raw pixels, and then as a vector
 * name.
 */
#include "quorel/visualize/image/format.hpp"

#include <array>
#include <string>
#include <utility>

#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel {

namespace {

// Positions must equal the enumerator values of ExchangeRasterFormat, because both directions cast
// between index and enum. The debug names in image_format_debug rely on the same order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kExchange = {{
    {"png", "Raster format for illustrations and transparent graphics."},
    {"jpg", "Lossy raster format suitable for photos."},
    {"gif",
     "Raster format that is typically used for short animated clips. Quorel can load "
     "GIFs, but they will become static."},
    {"webp", "Raster format that supports both lossy and lossless compression."},
}};
// Indexed by VectorImageFormat, so a reordering here would swap the names of the two formats.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kVector = {{
    {"svg", "The vector graphics format of the web."},
    {"pdf",
     "High-fidelity document and graphics format, with focus on exact reproduction in "
     "print. One page of the document is placed as the image."},
}};
// Indexed by PixelLayout; the layout names in image_format_debug must follow the same order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kLayouts = {{
    {"rgb8", "Red, green, and blue components, each with 8 bits."},
    {"rgba8", "Red, green, blue, and alpha components, each with 8 bits."},
    {"luma8", "A single 8-bit luma (grey) component."},
    {"lumaa8", "Luma and alpha components, each with 8 bits."},
}};
// Indexed by ImageFitMode. The texts describe the choices in the accepted input, while only the
// names take part in casting.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kFits = {{
    {"cover",
     "The image should completely cover the area (preserves aspect ratio by cropping "
     "the image only horizontally or vertically). This is the default."},
    {"contain",
     "The image should be fully contained in the area (preserves aspect ratio; "
     "doesn't crop the image; one dimension can be narrower than specified)."},
    {"stretch",
     "The image should be stretched so that it exactly fills the area, even if this "
     "means that the image will be distorted (doesn't preserve aspect ratio and "
     "doesn't crop the image)."},
}};

// Starts from the first entry and joins the others to it one by one, so the table needs at least
// one entry.
template <std::size_t N>
AcceptedInput names_input(
    const std::array<std::pair<std::string_view, std::string_view>, N>& names) {
    AcceptedInput out = AcceptedInput::of_string(names[0].first, names[0].second);
    for (std::size_t i = 1; i < N; ++i)
        out = union_of_accepted_inputs(std::move(out),
                                       AcceptedInput::of_string(names[i].first, names[i].second));
    return out;
}

// The index of the name the value's text equals, if any.
template <std::size_t N>
std::optional<std::size_t> name_index(
    const std::array<std::pair<std::string_view, std::string_view>, N>& names, const Value& value) {
    // A value that is not a string matches nothing. The comparison is exact: "PNG" is refused, and
    // so is "jpeg", although the file extension check takes both.
    const auto* text = value.get_if<SharedString>();
    if (!text) return std::nullopt;
    for (std::size_t i = 0; i < N; ++i)
        if (text->view() == names[i].first) return i;
    return std::nullopt;
}

// T appears only in the return type and cannot be deduced, so callers have to name it.
template <class T>
HintedMessageResult<T> fail(const AcceptedInput& input, const Value& found) {
    return std::unexpected(describe_cast_error(input, found));
}

// Brings the bare text errors of the dictionary helpers into the error type the casts return.
HintedMessage plain(SharedString text) {
    return hinted_message_from_text(std::move(text));
}

}  // namespace

// Each channel takes 8 bits, so this is also the number of bytes per pixel: 10 by 10 pixels of
// Rgba8 need 400 bytes.
uint32_t pixel_layout_channels(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Rgb8:
            return 3;
        case PixelLayout::Rgba8:
            return 4;
        case PixelLayout::Luma8:
            return 1;
        case PixelLayout::Lumaa8:
            return 2;
    }
    // A value outside the enum counts as one channel; nothing is thrown.
    return 1;
}
std::string_view exchange_format_name(ExchangeRasterFormat format) {
    // The index is not checked, so the value must be a real enumerator. The same holds for the two
    // functions below.
    return kExchange[static_cast<std::size_t>(format)].first;
}
std::string_view vector_format_name(VectorImageFormat format) {
    return kVector[static_cast<std::size_t>(format)].first;
}
std::string_view pixel_layout_name(PixelLayout layout) {
    return kLayouts[static_cast<std::size_t>(layout)].first;
}

void hash(Hasher128& h, const RasterFormatSpec& format) {
    // The index of the held alternative goes in first, so an exchange format and a pixel format
    // whose leading numbers agree still feed different data to the hasher.
    h.write_u64(format.repr.index());
    if (const auto* exchange = format.exchange()) {
        h.write_u64(static_cast<uint64_t>(*exchange));
    } else {
        // With no exchange format held, pixel() must give one, and it is dereferenced untested.
        const PixelFormat& pixel = *format.pixel();
        h.write_u64(static_cast<uint64_t>(pixel.encoding));
        h.write_u64(pixel.width);
        h.write_u64(pixel.height);
    }
}
void hash(Hasher128& h, const ImageFormatSpec& format) {
    // A raster format adds two indices, this one and the one its own hash writes; a vector format
    // adds this one and its enumerator.
    h.write_u64(format.repr.index());
    if (const auto* raster = format.raster()) {
        hash(h, *raster);
    } else {
        h.write_u64(static_cast<uint64_t>(*format.vector()));
    }
}

// A pixel format prints in full, for example "Pixel(PixelFormat { encoding: Rgb8, width: 2,
// height: 1 })", while the other formats print their bare name.
std::string image_format_debug(const ImageFormatSpec& format) {
    static constexpr std::string_view exchange[] = {"Png", "Jpg", "Gif", "Webp"};
    static constexpr std::string_view layouts[] = {"Rgb8", "Rgba8", "Luma8", "Lumaa8"};
    if (const auto* vector = format.vector())
        return *vector == VectorImageFormat::Svg ? "Svg" : "Pdf";
    const RasterFormatSpec& raster = *format.raster();
    if (const auto* e = raster.exchange()) return std::string(exchange[static_cast<int>(*e)]);
    const PixelFormat& p = *raster.pixel();
    return "Pixel(PixelFormat { encoding: " + std::string(layouts[static_cast<int>(p.encoding)]) +
           ", width: " + std::to_string(p.width) + ", height: " + std::to_string(p.height) + " })";
}

// --- Exchange, vector and pixel layouts -------------------------------------------

AcceptedInput Castable<ExchangeRasterFormat>::input() {
    return names_input(kExchange);
}
bool Castable<ExchangeRasterFormat>::can_cast(const Value& value) {
    // Uses the same lookup as cast_from_value, so the two cannot disagree about a value.
    return name_index(kExchange, value).has_value();
}
HintedMessageResult<ExchangeRasterFormat> Castable<ExchangeRasterFormat>::cast_from_value(
    Value value) {
    // "gif" stands at index 2 and becomes the enumerator with the value 2.
    if (auto i = name_index(kExchange, value)) return static_cast<ExchangeRasterFormat>(*i);
    return fail<ExchangeRasterFormat>(input(), value);
}
// The name comes from the table that casting searches, so the result casts back to the same
// format.
Value Castable<ExchangeRasterFormat>::into_value(ExchangeRasterFormat value) {
    return Value(SharedString(exchange_format_name(value)));
}

AcceptedInput Castable<VectorImageFormat>::input() {
    return names_input(kVector);
}
bool Castable<VectorImageFormat>::can_cast(const Value& value) {
    return name_index(kVector, value).has_value();
}
HintedMessageResult<VectorImageFormat> Castable<VectorImageFormat>::cast_from_value(Value value) {
    // "pdf" stands at index 1 and becomes the enumerator with that value.
    if (auto i = name_index(kVector, value)) return static_cast<VectorImageFormat>(*i);
    return fail<VectorImageFormat>(input(), value);
}
Value Castable<VectorImageFormat>::into_value(VectorImageFormat value) {
    return Value(SharedString(vector_format_name(value)));
}

AcceptedInput Castable<PixelLayout>::input() {
    return names_input(kLayouts);
}
bool Castable<PixelLayout>::can_cast(const Value& value) {
    return name_index(kLayouts, value).has_value();
}
HintedMessageResult<PixelLayout> Castable<PixelLayout>::cast_from_value(Value value) {
    if (auto i = name_index(kLayouts, value)) return static_cast<PixelLayout>(*i);
    return fail<PixelLayout>(input(), value);
}
Value Castable<PixelLayout>::into_value(PixelLayout value) {
    return Value(SharedString(pixel_layout_name(value)));
}

// --- Pixel formats ----------------------------------------------------------------

HintedMessageResult<PixelFormat> Castable<PixelFormat>::cast_from_value(Value value) {
    // Other types are refused with the full description of the accepted input; the errors further
    // down name a single field or key instead.
    if (!value.is<Dictionary>()) return fail<PixelFormat>(input(), value);
    // A private copy: the caller's dictionary keeps its keys.
    Dictionary dict = value.get<Dictionary>();
    // Removes the key from the copy as it reads it. Whatever remains after the three fields is
    // therefore unexpected.
    auto take = [&](std::string_view key) -> HintedMessageResult<Value> {
        auto taken = dictionary_take(dict, key);
        if (!taken) return std::unexpected(plain(std::move(taken).error()));
        return std::move(*taken);
    };
    PixelFormat out;
    // The inner QTRY passes on a key that could not be taken, the outer one a value that does not
    // fit. Fields are read in this order, and the first failure is the one reported.
    out.encoding = QTRY(Castable<PixelLayout>::cast_from_value(QTRY(take("encoding"))));
    out.width = QTRY(cast_non_negative_u32(QTRY(take("width"))));
    out.height = QTRY(cast_non_negative_u32(QTRY(take("height"))));
    // Has to come after all three fields are taken. With an additional key "depth", only that key
    // is left here and the cast fails.
    auto left = dictionary_key_span(dict);
    if (!left.empty()) {
        static const SharedString valid[] = {SharedString("encoding"), SharedString("width"),
                                             SharedString("height")};
        return std::unexpected(plain(reject_unexpected_keys(left, std::span(valid))));
    }
    return out;
}
// Writes the same three keys that cast_from_value takes, so the dictionary can be cast back.
Value Castable<PixelFormat>::into_value(PixelFormat value) {
    Dictionary dict = dictionary_new();
    dictionary_insert(dict, SharedString("encoding"),
                      Value(SharedString(pixel_layout_name(value.encoding))));
    // Any uint32_t fits into int64_t, so no width or height changes its value or sign.
    dictionary_insert(dict, SharedString("width"), Value(static_cast<int64_t>(value.width)));
    dictionary_insert(dict, SharedString("height"), Value(static_cast<int64_t>(value.height)));
    return Value(std::move(dict));
}

// --- Raster and image formats -----------------------------------------------------

AcceptedInput Castable<RasterFormatSpec>::input() {
    return union_of_accepted_inputs(Castable<ExchangeRasterFormat>::input(),
                                    Castable<PixelFormat>::input());
}
bool Castable<RasterFormatSpec>::can_cast(const Value& value) {
    // Any dictionary passes, as its keys are not looked at. A true result therefore does not
    // promise that cast_from_value succeeds.
    return Castable<ExchangeRasterFormat>::can_cast(value) || value.is<Dictionary>();
}
HintedMessageResult<RasterFormatSpec> Castable<RasterFormatSpec>::cast_from_value(Value value) {
    if (auto i = name_index(kExchange, value))
        return RasterFormatSpec{static_cast<ExchangeRasterFormat>(*i)};
    // A dictionary is committed to the pixel format, so an error in it speaks of the field at
    // fault and not of every accepted format.
    if (value.is<Dictionary>())
        return RasterFormatSpec{QTRY(Castable<PixelFormat>::cast_from_value(std::move(value)))};
    return fail<RasterFormatSpec>(input(), value);
}
Value Castable<RasterFormatSpec>::into_value(RasterFormatSpec value) {
    if (const auto* exchange = value.exchange())
        return Castable<ExchangeRasterFormat>::into_value(*exchange);
    return Castable<PixelFormat>::into_value(*value.pixel());
}

AcceptedInput Castable<ImageFormatSpec>::input() {
    return union_of_accepted_inputs(Castable<RasterFormatSpec>::input(),
                                    Castable<VectorImageFormat>::input());
}
bool Castable<ImageFormatSpec>::can_cast(const Value& value) {
    return Castable<RasterFormatSpec>::can_cast(value) ||
           Castable<VectorImageFormat>::can_cast(value);
}
HintedMessageResult<ImageFormatSpec> Castable<ImageFormatSpec>::cast_from_value(Value value) {
    // The raster check also claims every dictionary, which keeps the precise field errors. The
    // value is moved only inside this returning branch, so the code below still finds it whole.
    if (Castable<RasterFormatSpec>::can_cast(value))
        return ImageFormatSpec{QTRY(Castable<RasterFormatSpec>::cast_from_value(std::move(value)))};
    // Vector names are not in the exchange table, so "svg" fails the check above and is found
    // here.
    if (auto i = name_index(kVector, value))
        return ImageFormatSpec::of(static_cast<VectorImageFormat>(*i));
    return fail<ImageFormatSpec>(input(), value);
}
Value Castable<ImageFormatSpec>::into_value(ImageFormatSpec value) {
    // One of the two alternatives is held; when it is not the raster one, vector() can be
    // dereferenced.
    if (const auto* raster = value.raster()) return Castable<RasterFormatSpec>::into_value(*raster);
    return Castable<VectorImageFormat>::into_value(*value.vector());
}

// --- Fit --------------------------------------------------------------------------

AcceptedInput Castable<ImageFitMode>::input() {
    return names_input(kFits);
}
bool Castable<ImageFitMode>::can_cast(const Value& value) {
    return name_index(kFits, value).has_value();
}
HintedMessageResult<ImageFitMode> Castable<ImageFitMode>::cast_from_value(Value value) {
    // "contain" stands at index 1 of the fit table and becomes the enumerator with that value.
    if (auto i = name_index(kFits, value)) return static_cast<ImageFitMode>(*i);
    return fail<ImageFitMode>(input(), value);
}
Value Castable<ImageFitMode>::into_value(ImageFitMode value) {
    return Value(SharedString(kFits[static_cast<std::size_t>(value)].first));
}

// Forwards to the cast of the Smart type, whose result and errors go back unchanged.
HintedMessageResult<Smart<ImageFormatSpec>> cast_auto_or_image_format(Value value) {
    return Castable<Smart<ImageFormatSpec>>::cast_from_value(std::move(value));
}
HintedMessageResult<ImageFitMode> cast_image_fit(Value value) {
    return Castable<ImageFitMode>::cast_from_value(std::move(value));
}

}  // namespace quorel
