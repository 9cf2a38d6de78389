#include "quorel/text/text_run.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "quorel/utils/hasher128.hpp"

namespace quorel {

namespace {

// Little-endian bytes of `v`, as the hasher's writes feed them.
template <class T>
unsigned char* put(unsigned char* out, T v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &v, sizeof(T));
    } else {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            out[i] = static_cast<unsigned char>(uint64_t(v) >> (8 * i));
    }
    return out + sizeof(T);
}

// The first `count` items of two lists have the same bytes. An empty list
// may have no storage, and memcmp is not to be given a null pointer even
// for no bytes.
template <class T>
bool same_items(const T* a, const T* b, std::size_t count) noexcept {
    return count == 0 || std::memcmp(a, b, count * sizeof(T)) == 0;
}

}  // namespace

bool GlyphShift::is_zero() const noexcept {
    return std::bit_cast<uint64_t>(x_offset) == 0 && std::bit_cast<uint64_t>(y_offset) == 0 &&
           std::bit_cast<uint64_t>(y_advance) == 0;
}

syntax::NodeSpan TextRun::span(std::size_t i) const noexcept {
    auto after = std::upper_bound(
        span_changes.begin(), span_changes.end(), i,
        [](std::size_t at, const GlyphSpanChange& change) { return at < change.first; });
    return after == span_changes.begin() ? syntax::NodeSpan{} : std::prev(after)->span;
}

void TextRun::set_spans(syntax::NodeSpan span) {
    span_changes.clear();
    if (span.bits != syntax::NodeSpan{}.bits) span_changes.push_back({0, span});
}

void TextRun::push_glyph(const PlacedGlyph& glyph, syntax::NodeSpan span, const GlyphShift& shift) {
    const uint64_t last =
        span_changes.empty() ? syntax::NodeSpan{}.bits : span_changes.back().span.bits;
    if (span.bits != last) span_changes.push_back({glyphs.size(), span});
    glyphs.push_back(glyph);
    if (!shift.is_zero()) set_shift(glyphs.size() - 1, shift);
}

void TextRun::set_shift(std::size_t i, const GlyphShift& shift) {
    if (i >= shifts.size()) {
        if (shift.is_zero()) return;
        shifts.resize(i + 1);
    }
    shifts[i] = shift;
}

bool TextRun::same_glyphs(const TextRun& other) const noexcept {
    // A placed glyph and a shift have no padding (their header asserts the
    // sizes), so their bytes are their fields' bits: the equality the run's
    // hash stands for. Shifts past the shorter list compare against zero.
    if (glyphs.size() != other.glyphs.size() ||
        !same_items(glyphs.data(), other.glyphs.data(), glyphs.size()))
        return false;
    const std::size_t common = std::min(shifts.size(), other.shifts.size());
    if (!same_items(shifts.data(), other.shifts.data(), common)) return false;
    const std::vector<GlyphShift>& longer = shifts.size() > common ? shifts : other.shifts;
    for (std::size_t i = common; i < longer.size(); ++i)
        if (!longer[i].is_zero()) return false;
    const bool same_changes = std::equal(
        span_changes.begin(), span_changes.end(), other.span_changes.begin(),
        other.span_changes.end(), [](const GlyphSpanChange& a, const GlyphSpanChange& b) {
            return a.first == b.first && a.span.bits == b.span.bits;
        });
    if (same_changes) return true;
    // Changes that change nothing (set by hand) make another list of the
    // same spans.
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        if (span(i).bits != other.span(i).bits) return false;
    return true;
}

void hash_glyph_slice(const TextRun& run, std::size_t first, std::size_t count, Hasher128& h) {
    // The bytes that writing each field would feed, packed into a buffer and
    // fed in blocks of glyphs: the same hash for a fraction of the calls (a
    // document's glyphs are hashed once for every run that shares them).
    constexpr std::size_t kGlyphBytes = 48;
    constexpr std::size_t kBlock = 64;
    unsigned char buffer[kGlyphBytes * kBlock];
    const std::size_t end = first + count;
    // The span change in force at each glyph, followed along.
    std::size_t next_change = 0;
    uint64_t span = syntax::NodeSpan{}.bits;
    for (std::size_t block = first; block < end; block += kBlock) {
        const std::size_t block_end = std::min(end, block + kBlock);
        unsigned char* out = buffer;
        for (std::size_t i = block; i < block_end; ++i) {
            const PlacedGlyph& g = run.glyphs[i];
            const GlyphShift shift = run.shift(i);
            while (next_change < run.span_changes.size() &&
                   run.span_changes[next_change].first <= i)
                span = run.span_changes[next_change++].span.bits;
            out = put(out, g.id);
            out = put(out, std::bit_cast<uint64_t>(g.x_advance));
            out = put(out, std::bit_cast<uint64_t>(shift.x_offset));
            out = put(out, std::bit_cast<uint64_t>(shift.y_advance));
            out = put(out, std::bit_cast<uint64_t>(shift.y_offset));
            out = put(out, g.range_start);
            out = put(out, g.range_end);
            out = put(out, span);
            out = put(out, g.span_offset);
        }
        h.write(buffer, static_cast<std::size_t>(out - buffer));
    }
}

void hash(Hasher128& h, const TextRun& run) {
    hash_run_attributes(h, run);
    h.write_length_prefix(run.glyphs.size());
    hash_glyph_slice(run, 0, run.glyphs.size(), h);
}

Hash128 text_run_digest(const TextRun& run) {
    if (const Hash128 kept = run.digest.load(); !kept.is_zero()) return kept;
    Hasher128 h;
    hash(h, run);
    const Hash128 digest = h.finish128();
    // Racing threads store the same words.
    run.digest.store(digest);
    return digest;
}

void hash_run_attributes(Hasher128& h, const TextRun& run) {
    hash(h, run.font);
    h.write_f64(run.size.to_raw());
    hash_paint(run.fill, h);
    h.write_u64(run.stroke ? 1 : 0);
    if (run.stroke) hash_fixed_stroke(*run.stroke, h);
    h.write_length_prefix(run.lang.code.size());
    h.write(run.lang.code.data(), run.lang.code.size());
    h.write_u8(run.lang.length);
    h.write_u64(run.region ? 1 : 0);
    if (run.region) {
        h.write_length_prefix(run.region->code.size());
        h.write(run.region->code.data(), run.region->code.size());
    }
    h.write_str(run.text.view());
}

}  // namespace quorel
