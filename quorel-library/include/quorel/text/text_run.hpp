#pragma once
// A run of shaped text as frames carry it: one font, size and paint, the
// run's text and its positioned glyphs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quorel/layout/abs.hpp"
#include "quorel/syntax/span.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/visualize/paint.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

// A document holds every glyph it shows (twice while a pass replaces the one
// before), so a placed glyph keeps only what nearly every glyph has: its
// advance, the text it stands for and its id, 16 bytes without padding. The
// offsets and the upward advance, zero for all but marks, justified and
// assembled glyphs, live beside the glyphs in the run (GlyphShift), and so
// does the source span, which changes only where the run's text passes from
// one node to the next (GlyphSpanChange).
struct PlacedGlyph {
    // In em of the run's size.
    double x_advance = 0;
    uint16_t id = 0;
    // Byte offsets into the run's text.
    uint16_t range_start = 0;
    uint16_t range_end = 0;
    // Where the cluster starts in the text of the span's node.
    uint16_t span_offset = 0;
};
static_assert(sizeof(PlacedGlyph) == 16);

// In em of the run's size. Only the parts of a vertically stacked glyph
// assembly advance upwards; every other glyph has a y advance of 0.
struct GlyphShift {
    double x_offset = 0;
    double y_offset = 0;
    double y_advance = 0;
    // Bit for bit (a negative zero is a shift of its own, as it hashes apart).
    bool is_zero() const noexcept;
};
static_assert(sizeof(GlyphShift) == 24);

// The glyphs from `first` on, up to the next change, stand for text of `span`.
struct GlyphSpanChange {
    std::size_t first = 0;
    syntax::NodeSpan span;
};

// A run's digest once a frame has hashed it (see text_run_digest). A copy,
// which may then be changed, starts without one. Two 8-byte halves, read and
// written atomically as CachedHash reads its word (racing threads store the
// same value; a half still 0 reads as none kept), so that the run grows by
// 16 bytes and not by a 16-byte alignment's padding.
class TextRunDigest {
  public:
    TextRunDigest() = default;
    TextRunDigest(const TextRunDigest&) noexcept {}
    TextRunDigest& operator=(const TextRunDigest&) noexcept {
        halves_[0] = halves_[1] = 0;
        return *this;
    }
    // Zero while none is kept.
    Hash128 load() const noexcept {
        const Hash128 digest{__atomic_load_n(&halves_[0], __ATOMIC_ACQUIRE),
                             __atomic_load_n(&halves_[1], __ATOMIC_ACQUIRE)};
        return digest.lo != 0 && digest.hi != 0 ? digest : Hash128{};
    }
    void store(Hash128 digest) const noexcept {
        __atomic_store_n(&halves_[0], digest.lo, __ATOMIC_RELEASE);
        __atomic_store_n(&halves_[1], digest.hi, __ATOMIC_RELEASE);
    }

  private:
    mutable uint64_t halves_[2] = {0, 0};
};

// Every run holds its face: layout measures it, the exporters embed it.
struct TextRun {
    explicit TextRun(Font font) : font(std::move(font)) {}

    Font font;
    AbsoluteLength size;
    Paint fill = Color::luma(0.0f);
    // Few runs are stroked, and the runs of one piece of text share theirs:
    // behind a handle, a run is 96 bytes smaller.
    Rc<const FixedStroke> stroke;
    Lang lang;
    std::optional<Region> region;
    SharedString text;
    std::vector<PlacedGlyph> glyphs;
    // The shift of glyph i is shifts[i] while i < shifts.size(), and zero
    // after: a run whose glyphs all sit on their pen position keeps none.
    std::vector<GlyphShift> shifts;
    // In glyph order, each where the span changes; the glyphs before the
    // first change (all of them without one) have the default span.
    std::vector<GlyphSpanChange> span_changes;
    // Kept by text_run_digest.
    TextRunDigest digest;

    GlyphShift shift(std::size_t i) const noexcept {
        return i < shifts.size() ? shifts[i] : GlyphShift{};
    }
    // The source span of glyph i.
    syntax::NodeSpan span(std::size_t i) const noexcept;
    // Sets the shift of glyph i (of those in `glyphs`).
    void set_shift(std::size_t i, const GlyphShift& shift);
    // Every glyph stands for text of `span`.
    void set_spans(syntax::NodeSpan span);
    void push_glyph(const PlacedGlyph& glyph, syntax::NodeSpan span = {},
                    const GlyphShift& shift = {});
    // Drops every glyph with its shift and span.
    void clear_glyphs() noexcept {
        glyphs.clear();
        shifts.clear();
        span_changes.clear();
    }
    // Whether the glyphs, their shifts and their spans are the same, bit for
    // bit.
    bool same_glyphs(const TextRun& other) const noexcept;
};

// Per glyph: the id (16 bits); the x advance, x offset, y advance and y
// offset (bits each); the text range's ends (16 bits each); the span word and
// the span's offset (16 bits). Glyphs [first, first + count) of the run; the
// caller feeds the count.
void hash_glyph_slice(const TextRun& run, std::size_t first, std::size_t count, Hasher128& hasher);
// The font, size, fill, optional stroke, language, optional region, text,
// then the glyph count and the glyphs.
void hash(Hasher128& hasher, const TextRun& run);
// The same without the glyph count and the glyphs.
void hash_run_attributes(Hasher128& hasher, const TextRun& run);
// The 128-bit digest of what `hash` feeds, kept in the run once computed. Only
// for a run a frame holds: a frame's runs are shared and never change again
// (a frame entry gives no write access, and a handle that is not the only one
// copies before a write), while a page made anew after an edit holds mostly
// runs hashed before, whose glyphs are then not fed again.
Hash128 text_run_digest(const TextRun& run);

}  // namespace quorel
