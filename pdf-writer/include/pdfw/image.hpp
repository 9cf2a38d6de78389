#pragma once
// Raster images and pages of existing PDF files, as shared handles that do not
// belong to a document. Images with the same identity are written once.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdfw/settings.hpp"

namespace pdfw {

enum class ImageColorSpace : std::uint8_t { Gray, Rgb, Cmyk };

// Pixels supplied on demand: the writer asks once, while serialising.
class RasterSource {
  public:
    virtual ~RasterSource() = default;
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    virtual ImageColorSpace color_space() const = 0;
    virtual std::uint8_t bits_per_component() const = 0;  // 8 or 16
    virtual std::optional<SharedBytes> icc_profile() const { return std::nullopt; }
    // Row-major samples, big-endian at 16 bits, without alpha.
    virtual std::vector<std::uint8_t> color_channel() const = 0;
    // One sample per pixel at the same depth, or nothing when opaque.
    virtual std::optional<std::vector<std::uint8_t>> alpha_channel() const = 0;
    // A stable identity: equal identities mean equal pixels.
    virtual std::array<std::uint64_t, 2> identity() const = 0;
};

struct ImageData;

class Image {
  public:
    // A JPEG file passed through unchanged; fails when the header cannot be read.
    static std::expected<Image, std::string> jpeg(SharedBytes file, std::optional<SharedBytes> icc,
                                                  bool interpolate);
    static Image raster(std::shared_ptr<const RasterSource> source, bool interpolate);

    std::uint32_t width() const;
    std::uint32_t height() const;
    bool interpolate() const;
    const ImageData& data() const { return *data_; }
    bool operator==(const Image& o) const { return data_ == o.data_; }

  private:
    std::shared_ptr<const ImageData> data_;
};

struct PdfSourceData;

// An existing PDF file whose pages can be drawn as form XObjects.
class PdfSource {
  public:
    static std::expected<PdfSource, std::string> from_bytes(SharedBytes file);
    std::uint32_t page_count() const;
    const PdfSourceData& data() const { return *data_; }

  private:
    std::shared_ptr<const PdfSourceData> data_;
};

}  // namespace pdfw
