/*
 * Wraps a FreeType face opened on font data in memory and gives out its tables, character
 * mappings, advances, outlines and glyph boxes. Opening and closing a face take a lock shared by
 * the process, while table reads and glyph loads take the face's own lock. Tables and glyph boxes
 * are cached on first use under that same lock. The glyph work itself sits in LockedFace, which
 * takes no lock and relies on its creator holding it.
 */
#include "quorel/text/font/parsed_face.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <climits>

#include "big_endian.hpp"

namespace quorel {

namespace {

// One library for every font of the process. Faces of one library may be
// used on different threads as long as opening and closing faces is
// serialised; glyph loads are serialised per face by the face's own lock.
struct SharedLibrary {
    // Null when FreeType could not start; opening a face then stops early.
    FT_Library library = nullptr;
    std::mutex mutex;
    SharedLibrary() {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
};
// The local static is initialised once, even when several threads make the first call together.
SharedLibrary& shared_library() {
    // Never torn down: fonts may be released while the process ends.
    static SharedLibrary* library = new SharedLibrary();
    return *library;
}

// Keeps coordinates in font units, so no size has to be set on the face before loading.
constexpr FT_Int32 kUnscaled =
    FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;

// Leaves the outline in the face's single glyph slot, where the next load overwrites it, so it
// must be used before that. A glyph without contours, such as a space, counts as having no
// outline.
bool load_outline(FT_Face face, uint16_t glyph) {
    if (glyph >= face->num_glyphs) return false;
    if (FT_Load_Glyph(face, glyph, kUnscaled) != 0) return false;
    return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_contours > 0 &&
           face->glyph->outline.n_points > 0;
}

// Turns FreeType's contours into the sink's commands, closing each contour.
struct Decomposer {
    OutlineSink& sink;
    bool open = false;

    static Decomposer& of(void* user) { return *static_cast<Decomposer*>(user); }
    static float x(const FT_Vector* v) { return float(v->x); }
    static float y(const FT_Vector* v) { return float(v->y); }

    // FreeType reports where a contour starts but not where it ends. Each move therefore closes
    // the contour before it, and LockedFace::outline closes the last one once decomposition is
    // over.
    static int move(const FT_Vector* to, void* user) {
        Decomposer& d = of(user);
        if (d.open) d.sink.close();
        d.sink.move_to(x(to), y(to));
        d.open = true;
        // Zero tells FreeType to go on; another value would stop the decomposition.
        return 0;
    }
    static int line(const FT_Vector* to, void* user) {
        of(user).sink.line_to(x(to), y(to));
        return 0;
    }
    static int conic(const FT_Vector* control, const FT_Vector* to, void* user) {
        of(user).sink.quad_to(x(control), y(control), x(to), y(to));
        return 0;
    }
    static int cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        of(user).sink.curve_to(x(c1), y(c1), x(c2), y(c2), x(to), y(to));
        return 0;
    }
};

// With no buffer and a length of 0 FreeType only reports the table's size, so this tests presence
// without copying data.
bool has_glyf_table(FT_Face face) {
    FT_ULong length = 0;
    return FT_IS_SFNT(face) &&
           FT_Load_Sfnt_Table(face, FT_MAKE_TAG('g', 'l', 'y', 'f'), 0, nullptr, &length) == 0;
}

}  // namespace

// When the glyph cannot be loaded the sink receives nothing, but a failure during decomposition
// can leave it with part of an outline.
bool LockedFace::outline(uint16_t glyph, OutlineSink& sink) const {
    if (!load_outline(face_, glyph)) return false;
    Decomposer decomposer{sink};
    // Zeroing also sets the shift and delta fields to 0, so coordinates pass through unchanged.
    FT_Outline_Funcs funcs{};
    funcs.move_to = &Decomposer::move;
    funcs.line_to = &Decomposer::line;
    funcs.conic_to = &Decomposer::conic;
    funcs.cubic_to = &Decomposer::cubic;
    if (FT_Outline_Decompose(&face_->glyph->outline, &funcs, &decomposer) != 0) return false;
    if (decomposer.open) sink.close();
    return true;
}

// Looks for the glyf table on each call; ParsedFace uses the other overload with the answer it
// stored when opening.
std::optional<GlyphBounds> LockedFace::bounds(uint16_t glyph) const {
    return bounds(glyph, has_glyf_table(face_));
}

std::optional<GlyphBounds> LockedFace::bounds(uint16_t glyph, bool truetype) const {
    if (!load_outline(face_, glyph)) return std::nullopt;
    FT_BBox box{};
    // TrueType glyphs carry the box of their points; other outlines (CFF)
    // are measured exactly.
    if (truetype)
        FT_Outline_Get_CBox(&face_->glyph->outline, &box);
    else if (FT_Outline_Get_BBox(&face_->glyph->outline, &box) != 0)
        return std::nullopt;
    // FT_Pos can be wider than 32 bits, so extreme values are pinned to the limits rather than
    // wrapped.
    auto clamp = [](FT_Pos v) { return int32_t(std::clamp<FT_Pos>(v, INT32_MIN, INT32_MAX)); };
    return GlyphBounds{clamp(box.xMin), clamp(box.yMin), clamp(box.xMax), clamp(box.yMax)};
}

std::unique_ptr<ParsedFace> ParsedFace::open(std::span<const uint8_t> data, uint32_t index) {
    auto face = std::make_unique<ParsedFace>(data, index);
    if (!face->ok()) return nullptr;
    return face;
}

// Each early return leaves the object without a face, and `open` tests for that before handing it
// out. FreeType reads the data in place, so the bytes must stay alive and unchanged as long as
// this object.
ParsedFace::ParsedFace(std::span<const uint8_t> data, uint32_t index) {
    // FreeType reads the bits above 16 of a face index as a named instance.
    if (index > 0xFFFF || data.size() > std::size_t(LONG_MAX)) return;
    SharedLibrary& shared = shared_library();
    if (!shared.library) return;
    FT_Open_Args args{};
    args.flags = FT_OPEN_MEMORY;
    args.memory_base = data.data();
    args.memory_size = FT_Long(data.size());
    FT_Face face = nullptr;
    {
        // Held for the opening alone; the table reads below use the face's own lock.
        std::lock_guard lock(shared.mutex);
        if (FT_Open_Face(shared.library, &args, FT_Long(index), &face) != 0) return;
    }
    face_ = face;
    // Glyph ids have 16 bits, so at most 65536 glyphs, 0 to 65535, can be addressed.
    glyph_count_ =
        face->num_glyphs > 0 ? uint32_t(std::min<FT_Long>(face->num_glyphs, 0xFFFF + 1)) : 0;
    // Byte 34 of hhea holds the number of full records in hmtx. While it is 0, glyph_advance gives
    // no result.
    if (auto hhea = table(font_tag("hhea")))
        horizontal_metrics_ = font_bytes::u16_or_zero(*hhea, 34);
    if (auto hmtx = table(font_tag("hmtx"))) hmtx_ = *hmtx;
    truetype_outlines_ = has_glyf_table(face);
}

// Closing a face changes the shared library, hence the process-wide lock. A face that failed to
// open has nothing to release.
ParsedFace::~ParsedFace() {
    if (!face_) return;
    SharedLibrary& shared = shared_library();
    std::lock_guard lock(shared.mutex);
    FT_Done_Face(face_);
}

// Entries are keyed by tag and limit together, so a table asked for with two limits is stored
// twice. Missing tables are remembered as well. The spans returned, hmtx_ among them, point into
// the cached bytes, so entries must not be dropped or refilled while the face lives.
std::optional<std::span<const uint8_t>> ParsedFace::table(uint32_t tag, std::size_t limit) const {
    std::lock_guard lock(mutex_);
    for (const Loaded& known : tables_) {
        if (known.tag != tag || known.limit != limit) continue;
        if (!known.bytes) return std::nullopt;
        return std::span<const uint8_t>(*known.bytes);
    }
    Loaded loaded{tag, limit, std::nullopt};
    FT_ULong length = 0;
    // The first call asks for the size only, and the second copies at most `limit` bytes. An empty
    // table is kept as zero bytes, which differs from a missing one.
    if (FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &length) == 0) {
        length = std::min<FT_ULong>(length, limit);
        loaded.bytes.emplace(length);
        if (length > 0 && FT_Load_Sfnt_Table(face_, tag, 0, loaded.bytes->data(), &length) != 0)
            loaded.bytes.reset();
    }
    tables_.push_back(std::move(loaded));
    if (!tables_.back().bytes) return std::nullopt;
    return std::span<const uint8_t>(*tables_.back().bytes);
}

std::size_t ParsedFace::cmap_subtable_count() const {
    return std::size_t(std::max(face_->num_charmaps, 0));
}

CmapSubtableInfo ParsedFace::cmap_subtable(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return freetype_cmap_subtable(face_, index);
}

void ParsedFace::append_cmap_codepoints(std::size_t index, std::vector<uint32_t>& out) const {
    std::lock_guard lock(mutex_);
    append_freetype_cmap_codepoints(face_, index, out);
}

std::optional<uint16_t> ParsedFace::glyph_index(char32_t codepoint) const {
    std::lock_guard lock(mutex_);
    FT_UInt glyph = FT_Get_Char_Index(face_, FT_ULong(codepoint));
    // FreeType answers 0 for a character the font does not map, so glyph 0 is treated as no glyph.
    if (glyph == 0 || glyph > 0xFFFF) return std::nullopt;
    return uint16_t(glyph);
}

std::optional<uint16_t> ParsedFace::glyph_advance(uint16_t glyph) const {
    if (glyph >= glyph_count_ || horizontal_metrics_ == 0) return std::nullopt;
    // Glyphs past the last full metric share its advance.
    std::size_t record = std::min<std::size_t>(glyph, horizontal_metrics_ - 1u);
    // A record is a 2-byte advance and a 2-byte side bearing. With 3 full metrics, glyph 10 uses
    // record 2, at byte 8.
    return font_bytes::u16(hmtx_, 4 * record);
}

std::optional<GlyphBounds> ParsedFace::glyph_bounds(uint16_t glyph) const {
    if (glyph >= glyph_count_) return std::nullopt;
    std::lock_guard lock(mutex_);
    // The cache is sized on the first request. A separate flag per glyph records that the box was
    // looked up, so glyphs without a box are not loaded again.
    if (bounds_known_.empty()) {
        bounds_.resize(glyph_count_);
        bounds_known_.resize(glyph_count_);
    }
    if (!bounds_known_[glyph]) {
        bounds_[glyph] = LockedFace(face_).bounds(glyph, truetype_outlines_);
        bounds_known_[glyph] = true;
    }
    return bounds_[glyph];
}

bool ParsedFace::outline_glyph(uint16_t glyph, OutlineSink& sink) const {
    return with_face([&](const LockedFace& face) { return face.outline(glyph, sink); });
}

}  // namespace quorel
