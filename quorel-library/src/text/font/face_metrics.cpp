/*
 * Reads a face's vertical, line and script metrics from its tables and converts them from font
 * units to em. The `OS/2` table is preferred; without it `hhea` and fixed defaults fill in.
 * Underline values come from `post` in both cases when that table is long enough.
 */
#include "quorel/text/font/face_metrics.hpp"

#include <cmath>

#include "big_endian.hpp"
#include "quorel/text/font/face_description.hpp"

namespace quorel {

namespace {

double finite_or_zero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

}  // namespace

// A units_per_em of 0 makes the division infinite or NaN, which becomes 0 here. 500 units at 1000
// per em give 0.5.
double FaceMetrics::to_em(double units) const {
    return finite_or_zero(units / units_per_em);
}

FaceMetrics face_metrics(const FaceView& face) {
    using font_bytes::i16_or_zero;
    FaceMetrics m;
    std::span<const uint8_t> none;
    auto head = face.table(font_tag("head")).value_or(none);
    auto hhea = face.table(font_tag("hhea")).value_or(none);
    // Only the fixed header of `post` matters here; the rest may hold every
    // glyph name.
    auto post = face.table(font_tag("post"), 32);
    auto os2 = face.table(font_tag("OS/2"));
    // Has to be set before `em` is first called, as each conversion divides by it.
    m.units_per_em = double(font_bytes::u16_or_zero(head, 18));
    auto em = [&](int16_t units) { return m.to_em(double(units)); };

    std::optional<LineMetrics> post_underline;
    if (post && post->size() >= 12)
        post_underline = LineMetrics{em(i16_or_zero(*post, 8)), em(i16_or_zero(*post, 10))};

    if (os2) {
        std::span<const uint8_t> t = *os2;
        uint16_t version = font_bytes::u16_or_zero(t, 0);
        m.ascender = em(i16_or_zero(t, 68));
        m.descender = em(i16_or_zero(t, 70));
        // These two fields exist only from table version 2 on. Absent, zero or negative heights
        // fall back to the ascender.
        int16_t x_height = version >= 2 ? i16_or_zero(t, 86) : 0;
        int16_t cap_height = version >= 2 ? i16_or_zero(t, 88) : 0;
        m.x_height = x_height > 0 ? em(x_height) : m.ascender;
        m.cap_height = cap_height > 0 ? em(cap_height) : m.ascender;
        // Taken as stored, even when 0.
        m.strikethrough = {em(i16_or_zero(t, 28)), em(i16_or_zero(t, 26))};
        m.underline = post_underline.value_or(LineMetrics{-0.2, m.strikethrough.thickness});
        m.subscript =
            ScriptMetrics{em(i16_or_zero(t, 10)), em(i16_or_zero(t, 12)), em(i16_or_zero(t, 14)),
                          // The table measures a downward shift.
                          finite_or_zero(-em(i16_or_zero(t, 16)))};
        m.superscript = ScriptMetrics{em(i16_or_zero(t, 18)), em(i16_or_zero(t, 20)),
                                      em(i16_or_zero(t, 22)), em(i16_or_zero(t, 24))};
    } else {
        m.ascender = em(i16_or_zero(hhea, 4));
        m.descender = em(i16_or_zero(hhea, 6));
        m.cap_height = m.ascender;
        m.x_height = m.ascender;
        m.underline = post_underline.value_or(LineMetrics{-0.2, 0.06});
        m.strikethrough = {0.25, post_underline ? post_underline->thickness : 0.06};
    }
    // Placed a tenth of an em above the capitals with the underline's thickness, so both must be
    // settled first.
    m.overline = {finite_or_zero(m.cap_height + 0.1), m.underline.thickness};
    return m;
}

}  // namespace quorel
