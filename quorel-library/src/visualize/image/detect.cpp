/*
 * Settles which format an image is read as. decide_image_format asks three sources in turn: the
 * format set on the element, the file extension when the source is a path, and last the bytes
 * themselves. The byte check tries the raster signatures at the start of the data before it looks
 * for signs of SVG or PDF. Only when all of them give nothing does the user see an error.
 */
#include "quorel/visualize/image/detect.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "quorel/foundations/hash.hpp"
#include "quorel/visualize/image/image_elem.hpp"

namespace quorel {

namespace {

bool starts_with(std::span<const uint8_t> data, std::string_view prefix) {
    // The size test comes first so that memcmp never reads past short data.
    return data.size() >= prefix.size() &&
           std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

bool window_contains(std::span<const uint8_t> window, std::string_view needle) {
    auto text = std::string_view(reinterpret_cast<const char*>(window.data()), window.size());
    return text.find(needle) != std::string_view::npos;
}

}  // namespace

std::optional<ExchangeRasterFormat> detect_exchange_format(std::span<const uint8_t> data) {
    if (starts_with(data, "\x89PNG\r\n\x1A\n")) return ExchangeRasterFormat::Png;
    if (starts_with(data, "\xFF\xD8\xFF")) return ExchangeRasterFormat::Jpg;
    if (starts_with(data, "GIF89a") || starts_with(data, "GIF87a"))
        return ExchangeRasterFormat::Gif;
    // RIFF is a container that other formats use too, so the tag at offset 8 must match as well.
    // The four bytes between them hold a size and are skipped.
    if (data.size() >= 12 && starts_with(data, "RIFF") &&
        std::memcmp(data.data() + 8, "WEBP", 4) == 0)
        return ExchangeRasterFormat::Webp;
    return std::nullopt;
}

std::optional<ImageFormatSpec> detect_image_format(std::span<const uint8_t> data) {
    if (auto exchange = detect_exchange_format(data)) return ImageFormatSpec::of(*exchange);
    // Gzip data is taken to be a compressed SVG without unpacking it.
    if (starts_with(data, "\x1F\x8B")) return ImageFormatSpec::of(VectorImageFormat::Svg);
    auto window = data.first(std::min<size_t>(data.size(), 2048));
    // The SVG namespace is tried before the PDF mark, so a window that contains both counts as
    // SVG.
    if (window_contains(window, "http://www.w3.org/2000/svg"))
        return ImageFormatSpec::of(VectorImageFormat::Svg);
    if (window_contains(window, "%PDF-")) return ImageFormatSpec::of(VectorImageFormat::Pdf);
    return std::nullopt;
}

std::optional<ImageFormatSpec> format_from_extension(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // A leading dot is part of the name, so ".png" has no extension. As only the part after the
    // last slash counts, "v1.2/logo" has none either.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    std::string extension(name.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (extension == "png") return ImageFormatSpec::of(ExchangeRasterFormat::Png);
    if (extension == "jpg" || extension == "jpeg")
        return ImageFormatSpec::of(ExchangeRasterFormat::Jpg);
    if (extension == "gif") return ImageFormatSpec::of(ExchangeRasterFormat::Gif);
    if (extension == "webp") return ImageFormatSpec::of(ExchangeRasterFormat::Webp);
    if (extension == "svg" || extension == "svgz")
        return ImageFormatSpec::of(VectorImageFormat::Svg);
    if (extension == "pdf") return ImageFormatSpec::of(VectorImageFormat::Pdf);
    return std::nullopt;
}

DiagResult<ImageFormatSpec> decide_image_format(const ImageElem& image, const StyleChain& styles,
                                                NodeSpan span) {
    Smart<ImageFormatSpec> given = image_format(image, styles);
    if (!given.is_auto()) return *given.custom;
    // A known extension wins without a look at the contents. An unknown or missing one, as in
    // "logo.dat", falls through to the bytes.
    if (const auto* path = std::get_if<SharedString>(&image.source.given.source))
        if (auto format = format_from_extension(path->view())) return *format;
    if (auto format = detect_image_format(bytes_data(image.source.loaded.data))) return *format;
    return error_at_span(span, SharedString("unknown image format"));
}

}  // namespace quorel
