/*
 * Loads a face from font bytes, keeps it in one shared allocation, and answers questions about its
 * glyphs and features. Loading parses the bytes, builds the HarfBuzz objects and hands out a Font
 * when each step worked, so the accessors need no checks. Copies of a Font share the same
 * FontFace, including its lazily filled feature cache, which a mutex guards. Equality and hashing
 * rest on the face index and the content hash of the bytes, not on the allocation.
 */
#include "quorel/text/font/font.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <climits>

#include "big_endian.hpp"
#include "font_face.hpp"
#include "quorel/text/font/font_with_known_hash.hpp"

namespace quorel {

namespace {

std::span<const uint8_t> byte_view(const Bytes& data) {
    if (!data.source) return {};
    return data.source->buffer->view();
}

hb_face_t* make_shaping_face(std::span<const uint8_t> bytes, uint32_t index) {
    // HarfBuzz takes the blob length as an unsigned int, so a larger size would be cut short by
    // the cast below.
    if (bytes.size() > std::size_t(UINT_MAX)) return nullptr;
    // The blob borrows the bytes; the font keeps them alive longer than the face.
    hb_blob_t* blob =
        hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, index);
    // The face holds its own reference to the blob, so dropping ours here leaves the blob alive
    // until the face goes.
    hb_blob_destroy(blob);
    // HarfBuzz answers a face it cannot read with an empty one.
    if (face == hb_face_get_empty() || hb_face_get_glyph_count(face) == 0) {
        hb_face_destroy(face);
        return nullptr;
    }
    // Immutable from here on, since every copy of the Font hands out this same object.
    hb_face_make_immutable(face);
    return face;
}

}  // namespace

// The parser reads the member `data`, not the parameter, which has been moved from by then. Each
// early return leaves `valid` false with whatever was built so far, and the destructor releases
// that part.
FontFace::FontFace(Bytes bytes, uint32_t face_index)
    : data(std::move(bytes)), index(face_index), parsed(byte_view(data), face_index) {
    if (!parsed.ok()) return;
    shaping = make_shaping_face(byte_view(data), index);
    if (!shaping) return;
    shaping_font = hb_font_create(shaping);
    const int upem = int(hb_face_get_upem(shaping));
    // With the scale equal to the units per em, shaping results come out in the font's own design
    // units. For 1000 units per em, an advance of half an em is 500.
    hb_font_set_scale(shaping_font, upem, upem);
    hb_font_make_immutable(shaping_font);
    metrics = face_metrics(parsed);
    auto described = describe_face_view(parsed);
    if (!described) return;
    description = std::move(*described);
    valid = true;
}

// Either pointer is null when construction stopped early. This body runs before the members are
// released, so the HarfBuzz objects go while the bytes they borrow still exist.
FontFace::~FontFace() {
    if (shaping_font) hb_font_destroy(shaping_font);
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
hb_font_t* Font::shaping_font() const noexcept {
    return face_->shaping_font;
}
const FontFace& Font::face() const noexcept {
    return *face_;
}
// Compares identity: two loads of the same bytes and index are different faces here, though
// fonts_equal treats them as equal.
bool same_face(const Font& a, const Font& b) noexcept {
    return ptr_eq(a.face_, b.face_);
}

std::optional<Font> load_font_face(Bytes data, uint32_t index) {
    if (!data.source) return std::nullopt;
    auto face = Rc<FontFace>::make(std::move(data), index);
    if (!face->valid) return std::nullopt;
    return Font(std::move(face));
}

// The given hash must be the one the buffer would compute for itself. Equality and hashing prefer
// it over the buffer's, so a different value would make equal fonts hash apart. It is stored
// before the font is returned, while no one else holds the face.
std::optional<Font> load_font_face_with_hash(Bytes data, uint32_t index, Hash128 data_hash) {
    std::optional<Font> font = load_font_face(std::move(data), index);
    if (font) store_cached_hash128(&font->face().known_data_hash, data_hash);
    return font;
}

uint32_t font_file_face_count(std::span<const uint8_t> data) {
    // Anything that is not a collection counts as one face, even data too short to be a font;
    // loading it is what fails. The size test also keeps the read at offset 8 in range.
    if (data.size() < 12 || font_bytes::u32(data, 0) != font_tag("ttcf")) return 1;
    // Each face needs a four-byte offset after the 12-byte header; a count
    // beyond what the file can hold is not believed.
    uint32_t stored = *font_bytes::u32(data, 8);
    // A 20-byte collection that claims 100 faces has room for (20 - 12) / 4 = 2 offsets, so the
    // answer is 2.
    std::size_t room = (data.size() - 12) / 4;
    return uint32_t(std::min<std::size_t>(stored, room));
}

// `count_` is computed from `data_`, so `data_` must be declared before it in the class.
FontFacesIter::FontFacesIter(Bytes data)
    : data_(std::move(data)), count_(font_file_face_count(byte_view(data_))) {}

// Faces that fail to load are skipped rather than ending the walk. A returned font keeps its index
// in the file, so indices may have gaps.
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

namespace {

// Tells a feature the face does not list (no value) from a listed one whose lookups take no glyphs
// (an empty vector).
std::optional<std::vector<uint16_t>> collect_feature_glyphs(hb_face_t* face, uint32_t tag) {
    // Is the feature in the list at all?
    unsigned total = hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, 0, nullptr, nullptr);
    std::vector<hb_tag_t> tags(total);
    unsigned count = total;
    // The first call asked for the total alone; this one fills the buffer and sets `count` to the
    // number written.
    hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, 0, &count, tags.data());
    if (std::find(tags.begin(), tags.begin() + count, hb_tag_t(tag)) == tags.begin() + count)
        return std::nullopt;
    const hb_tag_t features[] = {hb_tag_t(tag), HB_TAG_NONE};
    hb_set_t* lookups = hb_set_create();
    // Null scripts and languages mean all of them, and the feature array ends at HB_TAG_NONE.
    hb_ot_layout_collect_lookups(face, HB_OT_TAG_GSUB, nullptr, nullptr, features, lookups);
    hb_set_t* input = hb_set_create();
    for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID; hb_set_next(lookups, &lookup);)
        hb_ot_layout_lookup_collect_glyphs(face, HB_OT_TAG_GSUB, lookup, nullptr, input, nullptr,
                                           nullptr);
    std::vector<uint16_t> glyphs;
    // A HarfBuzz set iterates in ascending order, so the vector is sorted as the binary search in
    // font_feature_takes_glyphs needs.
    for (hb_codepoint_t g = HB_SET_VALUE_INVALID; hb_set_next(input, &g);)
        if (g <= 0xFFFF) glyphs.push_back(uint16_t(g));
    hb_set_destroy(input);
    hb_set_destroy(lookups);
    return glyphs;
}

}  // namespace

bool font_feature_takes_glyphs(const Font& font, uint32_t tag, std::span<const uint16_t> glyphs) {
    const FontFace& face = font.face();
    // Held until the return: another thread's push_back could move the entries while `it` and
    // `set` still point into them.
    std::lock_guard lock(face.feature_glyphs_mutex);
    auto it = std::find_if(face.feature_glyphs.begin(), face.feature_glyphs.end(),
                           [&](const FontFace::FeatureGlyphs& f) { return f.tag == tag; });
    if (it == face.feature_glyphs.end()) {
        // A missing feature is cached too, as an entry without glyphs, so the face's tables are
        // searched once per tag.
        face.feature_glyphs.push_back({tag, collect_feature_glyphs(face.shaping, tag)});
        it = face.feature_glyphs.end() - 1;
    }
    if (!it->glyphs) return false;
    const std::vector<uint16_t>& set = *it->glyphs;
    // An empty glyph list gives true for any feature the face lists.
    return std::all_of(glyphs.begin(), glyphs.end(),
                       [&](uint16_t g) { return std::binary_search(set.begin(), set.end(), g); });
}

namespace {

Hash128 data_hash(const Font& font) {
    const Hash128 known = load_cached_hash128(&font.face().known_data_hash);
    // Zero marks a hash that was not supplied at load time.
    return known.is_zero() ? font.data().source->buffer.hash() : known;
}

}  // namespace

bool fonts_equal(const Font& a, const Font& b) {
    if (a.index() != b.index()) return false;
    // A shared face or source settles the question without computing a content hash, which may
    // have to read the whole buffer.
    if (same_face(a, b) || ptr_eq(a.data().source, b.data().source)) return true;
    return data_hash(a) == data_hash(b);
}

void hash(Hasher128& hasher, const Font& font) {
    hasher.write_hash(data_hash(font));
    hasher.write_u32(font.index());
}

}  // namespace quorel
