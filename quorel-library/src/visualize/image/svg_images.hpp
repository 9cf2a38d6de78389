#pragma once
// Images an SVG embeds (data URLs) or links, bounded before librsvg sees the
// document: it decodes every one (and draws every SVG one) into a 32-bit
// surface and holds them all,
// so their pixels count against the raster memory limit together. Sizes come
// from the files' headers; nothing is decoded here.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

// The bytes of a data URL, base64 or percent-encoded; nothing when it is
// malformed.
std::optional<std::vector<uint8_t>> svg_data_url_bytes(std::string_view url);

class SvgImageBudget {
  public:
    // Counts a raster image; why it cannot be drawn, or nothing.
    std::optional<std::string> add(std::span<const uint8_t> data);
    // Counts an embedded SVG image, which librsvg draws into a surface of
    // its own size in pixels.
    std::optional<std::string> add_surface(double width, double height);

  private:
    uint64_t bytes_ = 0;
};

}  // namespace quorel
