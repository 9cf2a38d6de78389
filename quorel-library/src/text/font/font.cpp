#include "quorel/text/font/font.hpp"

#include <hb.h>

#include <climits>

#include "big_endian.hpp"
#include "font_face.hpp"

namespace quorel {

namespace {

std::span<const uint8_t> byte_view(const Bytes& data) {
    if (!data.source) return {};
    return data.source->buffer->view();
}

hb_face_t* make_shaping_face(std::span<const uint8_t> bytes, uint32_t index) {
    if (bytes.size() > std::size_t(UINT_MAX)) return nullptr;
    // The blob borrows the bytes; the font keeps them alive longer than the face.
    hb_blob_t* blob =
        hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, index);
    hb_blob_destroy(blob);
    // HarfBuzz answers a face it cannot read with an empty one.
    if (face == hb_face_get_empty() || hb_face_get_glyph_count(face) == 0) {
        hb_face_destroy(face);
        return nullptr;
    }
    hb_face_make_immutable(face);
    return face;
}

}  // namespace

FontFace::FontFace(Bytes bytes, uint32_t face_index)
    : data(std::move(bytes)), index(face_index), parsed(byte_view(data), face_index) {
    if (!parsed.ok()) return;
    shaping = make_shaping_face(byte_view(data), index);
    if (!shaping) return;
    metrics = face_metrics(parsed);
    auto described = describe_face_view(parsed);
    if (!described) return;
    description = std::move(*described);
    valid = true;
}

FontFace::~FontFace() {
    if (shaping) hb_face_destroy(shaping);
}

Font::Font(Rc<FontFace> face) noexcept : face_(std::move(face)) {}
Font::Font(const Font& other) noexcept = default;
Font::Font(Font&& other) noexcept = default;
Font& Font::operator=(const Font& other) noexcept = default;
Font& Font::operator=(Font&& other) noexcept = default;
Font::~Font() = default;

const Bytes& Font::data() const noexcept {
    return face_->data;
}
std::span<const uint8_t> Font::bytes() const noexcept {
    return byte_view(face_->data);
}
uint32_t Font::index() const noexcept {
    return face_->index;
}
const FaceDescription& Font::description() const noexcept {
    return face_->description;
}
const FaceMetrics& Font::metrics() const noexcept {
    return face_->metrics;
}
const ParsedFace& Font::parsed_face() const noexcept {
    return face_->parsed;
}
hb_face_t* Font::shaping_face() const noexcept {
    return face_->shaping;
}
const FontFace& Font::face() const noexcept {
    return *face_;
}
bool same_face(const Font& a, const Font& b) noexcept {
    return ptr_eq(a.face_, b.face_);
}

std::optional<Font> load_font_face(Bytes data, uint32_t index) {
    if (!data.source) return std::nullopt;
    auto face = Rc<FontFace>::make(std::move(data), index);
    if (!face->valid) return std::nullopt;
    return Font(std::move(face));
}

uint32_t font_file_face_count(std::span<const uint8_t> data) {
    if (data.size() < 12 || font_bytes::u32(data, 0) != font_tag("ttcf")) return 1;
    // Each face needs a four-byte offset after the 12-byte header; a count
    // beyond what the file can hold is not believed.
    uint32_t stored = *font_bytes::u32(data, 8);
    std::size_t room = (data.size() - 12) / 4;
    return uint32_t(std::min<std::size_t>(stored, room));
}

FontFacesIter::FontFacesIter(Bytes data)
    : data_(std::move(data)), count_(font_file_face_count(byte_view(data_))) {}

std::optional<Font> FontFacesIter::next() {
    while (next_ < count_) {
        uint32_t index = next_++;
        if (auto font = load_font_face(data_, index)) return font;
    }
    return std::nullopt;
}

FontFacesIter font_faces_iter(Bytes data) {
    return FontFacesIter(std::move(data));
}

std::optional<double> font_advance(const Font& font, uint16_t glyph) {
    auto advance = font.parsed_face().glyph_advance(glyph);
    if (!advance) return std::nullopt;
    return font.to_em(double(*advance));
}

std::optional<GlyphBounds> font_glyph_bounds(const Font& font, uint16_t glyph) {
    return font.parsed_face().glyph_bounds(glyph);
}

bool fonts_equal(const Font& a, const Font& b) {
    if (a.index() != b.index()) return false;
    if (same_face(a, b) || ptr_eq(a.data().source, b.data().source)) return true;
    return a.data().source->buffer.hash() == b.data().source->buffer.hash();
}

void hash(Hasher128& hasher, const Font& font) {
    hasher.write_hash(font.data().source->buffer.hash());
    hasher.write_u32(font.index());
}

}  // namespace quorel
