#pragma once
// What font selection knows of a face without keeping it loaded: its family,
// variant, flags and coverage. Faces are described from their bytes (the
// font search) or from a face already parsed (the font loader); both roads
// go through one routine over a `FaceView`, so they agree.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/text/font/face_variant.hpp"
#include "quorel/utils/hasher128.hpp"

struct FT_FaceRec_;

namespace quorel {

struct FaceDescription {
    std::string family;  // as named by the face; the book lower-cases it
    FaceVariant variant;
    FaceFlags flags = 0;
    CodepointCoverage coverage;
};

void hash(Hasher128& hasher, const FaceDescription& description);

constexpr uint32_t font_tag(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

struct CmapSubtableInfo {
    uint16_t platform = 0;
    uint16_t encoding = 0;
    uint16_t format = 0;
};

// The little a description reads of a face.
class FaceView {
  public:
    virtual ~FaceView() = default;
    // The raw bytes of a table (at most its first `limit` bytes), or nothing
    // when the face has no such table. The bytes stay valid as long as the view.
    virtual std::optional<std::span<const uint8_t>> table(uint32_t tag,
                                                          std::size_t limit = SIZE_MAX) const = 0;
    virtual std::size_t cmap_subtable_count() const = 0;
    virtual CmapSubtableInfo cmap_subtable(std::size_t index) const = 0;
    // Appends every code point the subtable maps to a glyph.
    virtual void append_cmap_codepoints(std::size_t index, std::vector<uint32_t>& out) const = 0;
};

// The two charmap answers for a FreeType face, which every view over one
// gives; the face's active charmap is put back afterwards.
CmapSubtableInfo freetype_cmap_subtable(FT_FaceRec_* face, std::size_t index);
void append_freetype_cmap_codepoints(FT_FaceRec_* face, std::size_t index,
                                     std::vector<uint32_t>& out);

// The first decodable record of the name table with this name id, in record
// order: Unicode and Windows (encodings 0 and 1) records as UTF-16BE,
// Macintosh Roman records through the Mac OS Roman table.
std::optional<std::string> face_name(const FaceView& face, uint16_t name_id);

// The family without its trailing style words ("Fira Sans ExtraBold" gives
// "Fira Sans"); a word goes only with the separator before it.
std::string trim_typographic_family(std::string_view name);

// What a known face is given in place of what its tables say.
struct KnownFaceOverride {
    std::string_view postscript_name;
    std::optional<std::string_view> family;
    std::optional<uint16_t> weight;
    std::optional<uint16_t> stretch;
    std::optional<FontStyle> style;
};
// The override of an exact PostScript name, or nullptr.
const KnownFaceOverride* known_face_override(std::string_view postscript_name);
std::span<const KnownFaceOverride> known_face_overrides();

// None only when no family name can be found.
std::optional<FaceDescription> describe_face_view(const FaceView& face);
// A face parsed by FreeType (its selected charmap is left as it was).
std::optional<FaceDescription> describe_face(FT_FaceRec_* face);
// Face `index` of a font file or collection; none when it does not parse or
// has no family name.
std::optional<FaceDescription> describe_face_data(std::span<const uint8_t> data, uint32_t index);
// The number of faces in a font file or collection; 0 when it does not parse.
uint32_t font_face_count(std::span<const uint8_t> data);

}  // namespace quorel
