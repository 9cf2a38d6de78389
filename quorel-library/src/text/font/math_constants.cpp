/*
 * Works out the constants that equation layout needs from a font, mostly as fractions of the em.
 * They come from the constants subtable of the font's MATH table when there is one, and are
 * otherwise estimated from general face metrics; the two sources are not mixed field by field. The
 * width of a space is filled in afterwards for both, from a glyph advance or a fixed default. The
 * public accessor runs this once per face and then hands out the stored result.
 */
#include "quorel/text/font/math_constants.hpp"

#include <cmath>

#include "big_endian.hpp"
#include "font_face.hpp"

namespace quorel {

namespace {

// Turns NaN and infinity into 0, so that one broken metric does not spread through every length
// computed from it.
double finite_or_zero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// The MathConstants subtable: from its offset to the end of the MATH table.
std::optional<std::span<const uint8_t>> constants_subtable(const FaceView& face) {
    auto math = face.table(font_tag("MATH"));
    if (!math) return std::nullopt;
    // Byte 4 of the MATH header holds the subtable's offset from the start of the table, and 0
    // means absent. An offset at or past the end is refused, so the span returned has at least one
    // byte; whether it is long enough for the records is not checked here.
    auto offset = font_bytes::u16(*math, 4);
    if (!offset || *offset == 0 || *offset >= math->size()) return std::nullopt;
    return math->subspan(*offset);
}

// Value records by their index in the subtable, after the four leading
// 16-bit numbers; each record is a value and a device table offset.
constexpr std::size_t record(std::size_t index) {
    // Record 1 starts at byte 12 and record 51 at 8 + 4 * 51 = 212. Readers take the value at that
    // position and leave the device table offset after it alone.
    return 8 + 4 * index;
}

// Fallback for a face without a usable constants subtable. The metrics are already fractions of
// the em, so nothing is converted: an underline thickness of 0.05 gives fraction rules of 0.05 em
// and display style gaps of 0.15 em.
MathConstants from_metrics(const FaceMetrics& m) {
    double xh = m.x_height;
    double ch = m.cap_height;
    double ut = m.underline.thickness;
    auto f = finite_or_zero;
    MathConstants c;
    // The two script scales are whole percentages, as the table stores them, not fractions.
    c.script_percent_scale_down = 70;
    c.script_script_percent_scale_down = 50;
    c.display_operator_min_height = 0;
    c.axis_height = f(0.5 * xh);
    c.accent_base_height = f(xh);
    c.flattened_accent_base_height = f(ch);
    // Both taken as the metrics store them (positive upwards).
    c.subscript_shift_down = m.subscript ? m.subscript->vertical_offset : -0.2;
    c.subscript_top_max = f(0.8 * xh);
    c.subscript_baseline_drop_min = 0;
    c.superscript_shift_up = m.superscript ? m.superscript->vertical_offset : 0.5;
    c.superscript_shift_up_cramped = 0;
    c.superscript_bottom_min = f(0.25 * xh);
    c.superscript_baseline_drop_max = 0;
    c.sub_superscript_gap_min = f(4 * ut);
    c.superscript_bottom_max_with_subscript = f(0.8 * xh);
    c.space_after_script = 1.0 / 24.0;
    c.upper_limit_gap_min = 0;
    c.upper_limit_baseline_rise_min = 0;
    c.lower_limit_gap_min = 0;
    c.lower_limit_baseline_drop_min = 0;
    c.fraction_numerator_shift_up = 0;
    c.fraction_numerator_display_style_shift_up = 0;
    c.fraction_denominator_shift_down = 0;
    c.fraction_denominator_display_style_shift_down = 0;
    c.fraction_numerator_gap_min = f(ut);
    c.fraction_num_display_style_gap_min = f(3 * ut);
    c.fraction_rule_thickness = f(ut);
    c.fraction_denominator_gap_min = f(ut);
    c.fraction_denom_display_style_gap_min = f(3 * ut);
    c.skewed_fraction_vertical_gap = 0;
    c.skewed_fraction_horizontal_gap = 0.5;
    c.overbar_vertical_gap = f(3 * ut);
    c.overbar_rule_thickness = f(ut);
    c.overbar_extra_ascender = f(ut);
    c.underbar_vertical_gap = f(3 * ut);
    c.underbar_rule_thickness = f(ut);
    c.underbar_extra_descender = f(ut);
    c.radical_vertical_gap = f(1.25 * ut);
    c.radical_display_style_vertical_gap = f(ut + 0.25 * xh);
    c.radical_rule_thickness = f(ut);
    c.radical_extra_ascender = f(ut);
    // Both kerns are in eighteenths of an em. The one after the degree is negative, so it moves
    // back towards the radical.
    c.radical_kern_before_degree = 5.0 / 18.0;
    c.radical_kern_after_degree = -10.0 / 18.0;
    // A fraction despite the name: 0.6 is 60 percent, the same scale from_table reaches by
    // dividing by 100.
    c.radical_degree_bottom_raise_percent = 0.6;
    return c;
}

// Reads the fields at their fixed positions in `t`, which must begin at the subtable and not at
// the MATH table. Lengths are stored in font units and go through to_em; percentages are not
// lengths and must not.
MathConstants from_table(const FaceView& face, const FaceMetrics& m, std::span<const uint8_t> t) {
    using font_bytes::i16_or_zero;
    using font_bytes::u16_or_zero;
    MathConstants c;
    c.script_percent_scale_down = i16_or_zero(t, 0);
    c.script_script_percent_scale_down = i16_or_zero(t, 2);
    // This face stores the value meant for display operators in the
    // delimited sub-formula slot.
    bool cambria = face_name(face, 6) == std::optional<std::string>("CambriaMath");
    // Read as unsigned, unlike the value records. The display operator height sits at byte 6 and
    // the delimited sub-formula height at byte 4.
    c.display_operator_min_height = m.to_em(double(u16_or_zero(t, cambria ? 4 : 6)));
    // Signed, since kerns and shifts may be negative.
    auto value = [&](std::size_t index) { return m.to_em(double(i16_or_zero(t, record(index)))); };
    // Record 0, the math leading, is skipped, so numbering starts at 1. Each index must match the
    // order fixed by the font format, which the compiler cannot check.
    c.axis_height = value(1);
    c.accent_base_height = value(2);
    c.flattened_accent_base_height = value(3);
    c.subscript_shift_down = value(4);
    c.subscript_top_max = value(5);
    c.subscript_baseline_drop_min = value(6);
    c.superscript_shift_up = value(7);
    c.superscript_shift_up_cramped = value(8);
    c.superscript_bottom_min = value(9);
    c.superscript_baseline_drop_max = value(10);
    c.sub_superscript_gap_min = value(11);
    c.superscript_bottom_max_with_subscript = value(12);
    c.space_after_script = value(13);
    c.upper_limit_gap_min = value(14);
    c.upper_limit_baseline_rise_min = value(15);
    c.lower_limit_gap_min = value(16);
    c.lower_limit_baseline_drop_min = value(17);
    // Records 18 to 27 (stacks and stretch stacks) are never read.
    c.fraction_numerator_shift_up = value(28);
    c.fraction_numerator_display_style_shift_up = value(29);
    c.fraction_denominator_shift_down = value(30);
    c.fraction_denominator_display_style_shift_down = value(31);
    c.fraction_numerator_gap_min = value(32);
    c.fraction_num_display_style_gap_min = value(33);
    c.fraction_rule_thickness = value(34);
    c.fraction_denominator_gap_min = value(35);
    c.fraction_denom_display_style_gap_min = value(36);
    // The table puts the horizontal gap before the vertical one, the reverse of the order in
    // from_metrics.
    c.skewed_fraction_horizontal_gap = value(37);
    c.skewed_fraction_vertical_gap = value(38);
    c.overbar_vertical_gap = value(39);
    c.overbar_rule_thickness = value(40);
    c.overbar_extra_ascender = value(41);
    c.underbar_vertical_gap = value(42);
    c.underbar_rule_thickness = value(43);
    c.underbar_extra_descender = value(44);
    c.radical_vertical_gap = value(45);
    c.radical_display_style_vertical_gap = value(46);
    c.radical_rule_thickness = value(47);
    c.radical_extra_ascender = value(48);
    c.radical_kern_before_degree = value(49);
    c.radical_kern_after_degree = value(50);
    // Stored as a whole percentage, so 60 becomes 0.6.
    c.radical_degree_bottom_raise_percent = double(i16_or_zero(t, record(51))) / 100.0;
    return c;
}

}  // namespace

MathConstants compute_math_constants(const FaceView& face, const FaceMetrics& metrics,
                                     std::optional<uint16_t> space_advance) {
    auto subtable = constants_subtable(face);
    MathConstants c = subtable ? from_table(face, metrics, *subtable) : from_metrics(metrics);
    // Neither source sets the space width, so it has to be set here. The advance is in font units;
    // without one the width is 5/18 em, about 0.278.
    c.space_width = space_advance ? metrics.to_em(double(*space_advance)) : 5.0 / 18.0;
    return c;
}

// The reference points to an object the face owns, so it must not be kept longer than the face.
const MathConstants& math_constants(const Font& font) {
    const FontFace& face = font.face();
    // Threads that race to the first call wait until one of them has stored the result. If the
    // computation throws, the flag stays unset and the next call tries again.
    std::call_once(face.math_once, [&] {
        std::optional<uint16_t> advance;
        // With no glyph for the space the advance stays empty, which selects the default width.
        if (auto space = face.parsed.glyph_index(U' ')) advance = face.parsed.glyph_advance(*space);
        face.math = std::make_unique<const MathConstants>(
            compute_math_constants(face.parsed, face.metrics, advance));
    });
    return *face.math;
}

}  // namespace quorel
