#pragma once
// One face of a font file as FreeType parsed it, kept for the font's whole
// life. It is the `FaceView` that face descriptions, metrics and the math
// constants read (raw table bytes, loaded once and cached), and it answers
// the glyph questions of layout and export: advances, bounding boxes and
// outlines. A FreeType face is not safe for concurrent glyph loads, so every
// query that touches the face takes the face's own lock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "quorel/text/font/face_description.hpp"
#include "quorel/text/font/glyph_bounds.hpp"

struct FT_FaceRec_;

namespace quorel {

// Receives a glyph's outline in font units, contour by contour; every
// contour ends with `close`.
class OutlineSink {
  public:
    virtual ~OutlineSink() = default;
    virtual void move_to(float x, float y) = 0;
    virtual void line_to(float x, float y) = 0;
    virtual void quad_to(float x1, float y1, float x, float y) = 0;
    virtual void curve_to(float x1, float y1, float x2, float y2, float x, float y) = 0;
    virtual void close() = 0;
};

// The face while its lock is held (see `ParsedFace::with_face`).
class LockedFace {
  public:
    explicit LockedFace(FT_FaceRec_* face) : face_(face) {}
    FT_FaceRec_* freetype() const { return face_; }
    // False when the glyph has no outline (or does not exist).
    bool outline(uint16_t glyph, OutlineSink& sink) const;
    std::optional<GlyphBounds> bounds(uint16_t glyph) const;
    // The same when the caller knows whether the face's outlines are
    // TrueType ones (which carry their box).
    std::optional<GlyphBounds> bounds(uint16_t glyph, bool truetype) const;

  private:
    FT_FaceRec_* face_;
};

class ParsedFace final : public FaceView {
  public:
    // Face `index` of `data`, which must outlive the parsed face. When
    // FreeType cannot parse it the face is not `ok` and must not be asked
    // anything else.
    ParsedFace(std::span<const uint8_t> data, uint32_t index);
    // The same on the heap; none when it does not parse.
    static std::unique_ptr<ParsedFace> open(std::span<const uint8_t> data, uint32_t index);
    ~ParsedFace() override;
    bool ok() const noexcept { return face_ != nullptr; }
    ParsedFace(const ParsedFace&) = delete;
    ParsedFace& operator=(const ParsedFace&) = delete;

    std::optional<std::span<const uint8_t>> table(uint32_t tag,
                                                  std::size_t limit = SIZE_MAX) const override;
    std::size_t cmap_subtable_count() const override;
    CmapSubtableInfo cmap_subtable(std::size_t index) const override;
    void append_cmap_codepoints(std::size_t index, std::vector<uint32_t>& out) const override;

    // The number of glyphs (from `maxp`).
    uint32_t glyph_count() const { return glyph_count_; }
    // The glyph the character map gives the code point; none for glyph 0.
    std::optional<uint16_t> glyph_index(char32_t codepoint) const;
    // The advance width from `hmtx`, in font units; none without `hmtx` or
    // for a glyph id at or beyond the glyph count.
    std::optional<uint16_t> glyph_advance(uint16_t glyph) const;
    std::optional<GlyphBounds> glyph_bounds(uint16_t glyph) const;
    bool outline_glyph(uint16_t glyph, OutlineSink& sink) const;

    // Runs `work(const LockedFace&)` under the face's lock. The work must
    // not call back into this object's locking members.
    template <class Work>
    decltype(auto) with_face(Work&& work) const {
        std::lock_guard lock(mutex_);
        return work(LockedFace(face_));
    }

  private:
    FT_FaceRec_* face_ = nullptr;
    uint32_t glyph_count_ = 0;
    std::span<const uint8_t> hmtx_;
    uint16_t horizontal_metrics_ = 0;  // hhea numberOfHMetrics
    bool truetype_outlines_ = false;   // has a `glyf` table
    mutable std::mutex mutex_;
    // Every box measured so far, by glyph (sized on the first question):
    // measuring a CFF glyph runs its charstring, and formulas ask for the
    // same few glyphs constantly. Guarded by the lock.
    mutable std::vector<std::optional<GlyphBounds>> bounds_;
    mutable std::vector<bool> bounds_known_;
    struct Loaded {
        uint32_t tag;
        std::size_t limit;
        std::optional<std::vector<uint8_t>> bytes;
    };
    // Few tables are asked for, so a list serves; moving a vector keeps its
    // buffer, so handed-out spans stay valid as the list grows.
    mutable std::vector<Loaded> tables_;
};

}  // namespace quorel
