#pragma once
// Fonts and glyphs. A Font is a cheap shared handle over a parsed font file;
// it does not belong to a document and may be used by several at once.
// Documents embed a subset of each font they draw with (as a CID font with a
// ToUnicode map, or as a Type 3 font for colour glyphs).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pdfw/settings.hpp"

namespace pdfw {

struct FontData;

// The largest font file `Font::from_bytes` reads, and the most an SVG glyph
// document of a font may unpack to: a bound on what one font can make the
// writer hold, far above any real font.
inline constexpr std::size_t kMaxFontBytes = std::size_t{256} << 20;

class Font {
  public:
    // Parses the face `index` of a font file (TrueType, OpenType/CFF or a
    // collection). The bytes are shared, not copied. Fails with a reason.
    static std::expected<Font, std::string> from_bytes(SharedBytes bytes, std::uint32_t index = 0);

    std::string_view postscript_name() const;
    std::uint32_t glyph_count() const;
    std::uint16_t units_per_em() const;
    // Advance of a glyph in font units.
    std::int32_t advance(std::uint16_t glyph) const;
    // Whether the font's licence forbids embedding ("restricted licence").
    bool restricted_license() const;
    bool has_color_glyphs() const;

    const FontData& data() const { return *data_; }
    bool operator==(const Font& o) const { return data_ == o.data_; }

  private:
    std::shared_ptr<const FontData> data_;
};

// One glyph of a run. Advances and offsets are in points (em × font size).
// The text range is a byte range into the run's UTF-8 text; `location` is the
// caller's token, attached to errors about this glyph's text.
struct Glyph {
    std::uint16_t id = 0;
    std::uint16_t text_start = 0, text_end = 0;
    float x_advance = 0;
    float x_offset = 0;
    float y_offset = 0;
    std::optional<std::uint64_t> location;
};

}  // namespace pdfw

template <>
struct std::hash<pdfw::Font> {
    std::size_t operator()(const pdfw::Font& f) const noexcept {
        return std::hash<const void*>{}(&f.data());
    }
};
