#include "quorel/text/text_run.hpp"

#include "quorel/utils/hasher128.hpp"

namespace quorel {

void hash_glyph_slice(std::span<const PlacedGlyph> glyphs, Hasher128& h) {
    for (const PlacedGlyph& g : glyphs) {
        h.write_u16(g.id);
        h.write_f64(g.x_advance);
        h.write_f64(g.x_offset);
        h.write_f64(g.y_advance);
        h.write_f64(g.y_offset);
        h.write_u16(g.range_start);
        h.write_u16(g.range_end);
        h.write_u64(g.span.bits);
        h.write_u16(g.span_offset);
    }
}

void hash(Hasher128& h, const TextRun& run) {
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
    h.write_length_prefix(run.glyphs.size());
    hash_glyph_slice(run.glyphs, h);
}

}  // namespace quorel
