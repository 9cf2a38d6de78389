#pragma once
// A `Font`: one face of one font file, parsed once and shared by whatever
// measures, shapes, lays out, hashes or exports text. Copying a font shares
// the face; everything of a face (its bytes, index, description, metrics,
// the parsed face, the shaping face and the math constants once computed)
// lives in one allocation behind one atomic count.
#include <cstdint>
#include <optional>
#include <span>

#include "quorel/foundations/bytes.hpp"
#include "quorel/text/font/face_metrics.hpp"
#include "quorel/text/font/glyph_bounds.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/rc.hpp"

struct hb_face_t;
struct hb_font_t;

namespace quorel {

class ParsedFace;
struct FaceDescription;
struct FontFace;

class Font {
  public:
    Font(const Font& other) noexcept;
    Font(Font&& other) noexcept;
    Font& operator=(const Font& other) noexcept;
    Font& operator=(Font&& other) noexcept;
    ~Font();

    const Bytes& data() const noexcept;
    std::span<const uint8_t> bytes() const noexcept;
    uint32_t index() const noexcept;
    const FaceDescription& description() const noexcept;
    const FaceMetrics& metrics() const noexcept;
    const ParsedFace& parsed_face() const noexcept;
    // HarfBuzz's immutable face of the same bytes and index.
    hb_face_t* shaping_face() const noexcept;
    // HarfBuzz's immutable font of that face, scaled to units per em, so
    // that shaped positions come out in font units.
    hb_font_t* shaping_font() const noexcept;
    // Font units to em.
    double to_em(double units) const noexcept { return metrics().to_em(units); }

    // The allocation, for the font's own routines.
    const FontFace& face() const noexcept;
    // Same allocation?
    friend bool same_face(const Font& a, const Font& b) noexcept;

  private:
    explicit Font(Rc<FontFace> face) noexcept;
    friend std::optional<Font> load_font_face(Bytes data, uint32_t index);
    Rc<FontFace> face_;
};

// Face `index` of the file; none when FreeType or HarfBuzz cannot parse it
// as that face or it cannot be described. Never an error: the caller
// decides what to say.
std::optional<Font> load_font_face(Bytes data, uint32_t index);

// The faces of one file in index order, skipping faces that do not load.
class FontFacesIter {
  public:
    explicit FontFacesIter(Bytes data);
    std::optional<Font> next();
    // How many indices the file claims (bounded by the offsets a collection
    // header of its length can hold).
    uint32_t face_count() const noexcept { return count_; }

  private:
    Bytes data_;
    uint32_t next_ = 0;
    uint32_t count_ = 1;
};
FontFacesIter font_faces_iter(Bytes data);
// 1 for a plain font file; for a collection ("ttcf") the stored count,
// capped at the number of face offsets the file has room for.
uint32_t font_file_face_count(std::span<const uint8_t> data);

// The glyph's advance from `hmtx` in em; none without `hmtx` or for a glyph
// at or beyond the glyph count.
std::optional<double> font_advance(const Font& font, uint16_t glyph);

// The glyph's bounding box in font units; none for a glyph without an
// outline.
std::optional<GlyphBounds> font_glyph_bounds(const Font& font, uint16_t glyph);

// Whether every glyph is an input glyph of some lookup that the GSUB feature
// `tag` lists (under any script and language); false when the feature list
// has no such feature. The glyph set of a feature is collected once per font.
bool font_feature_takes_glyphs(const Font& font, uint32_t tag, std::span<const uint16_t> glyphs);

// Equal data (the same buffer or equal content hashes) and equal indices.
bool fonts_equal(const Font& a, const Font& b);
// The data's cached 128-bit hash, then the index as u32.
void hash(Hasher128& hasher, const Font& font);

}  // namespace quorel
