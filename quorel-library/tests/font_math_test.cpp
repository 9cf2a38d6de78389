/*
 * Checks the math layout constants that `math_constants` derives for a font. Each test takes
 * DejaVu Sans, swaps, adds or removes tables through the `font_test` helpers, loads the result and
 * compares fields of the record. The expected values come from the MATH table where it has a
 * constants subtable, and otherwise from the font's metrics or fixed defaults. The record is
 * handed out by reference and belongs to its font, so the font has to stay alive while the record
 * is read.
 */
#include <gtest/gtest.h>

#include <thread>

#include "font_support.hpp"
#include "quorel/text/font/math_constants.hpp"

namespace quorel {
namespace {

using namespace font_test;

// One font design unit in em, for a font with 2048 units per em. The record stores lengths in em,
// so 1300 units are expected as 1300 / 2048.
constexpr double kUnit = 1.0 / 2048;

// A MATH table holding only a MathConstants subtable of `length` bytes: the
// percentages 80 and 60, delimitedSubFormulaMinHeight 1500,
// displayOperatorMinHeight 1300, value record k = 10 · (k + 1) and a degree
// raise of 60 %, as far as they fit.
Blob math_table(std::size_t length) {
    Blob constants;
    put_i16(constants, 80);
    put_i16(constants, 60);
    put_u16(constants, 1500);
    put_u16(constants, 1300);
    // The second half of each record is the device table offset, 0 for none. The full size is 8
    // bytes of leading fields + 51 · 4 + 2 for the degree raise = 214.
    for (int k = 0; k < 51; ++k) {
        put_i16(constants, int16_t(10 * (k + 1)));
        put_u16(constants, 0);
    }
    put_i16(constants, 60);
    // Cuts the subtable at any byte; a length of 0 leaves just the header below.
    constants.resize(length);
    Blob math;
    put_u16(math, 1);
    put_u16(math, 0);
    // The offset of the constants counts from the start of the table: five 16-bit header fields
    // are 10 bytes. The two zeros after it mean that the other subtables are absent.
    put_u16(math, 10);
    put_u16(math, 0);
    put_u16(math, 0);
    math.insert(math.end(), constants.begin(), constants.end());
    return math;
}

// Widens each byte to one big-endian code unit without decoding, so it fits ASCII text only.
Blob utf16(std::string_view ascii) {
    Blob out;
    for (char c : ascii) put_u16(out, uint16_t(c));
    return out;
}

// A name table with a family name and a PostScript name.
Blob name_table(std::string_view postscript) {
    std::vector<std::pair<uint16_t, Blob>> records{{1, utf16("Math Test")}, {6, utf16(postscript)}};
    Blob out;
    put_u16(out, 0);
    put_u16(out, uint16_t(records.size()));
    // Where the strings begin: 6 bytes of header and two 12-byte records put them at 30.
    put_u16(out, uint16_t(6 + 12 * records.size()));
    Blob storage;
    for (const auto& [id, text] : records) {
        put_u16(out, 3);
        put_u16(out, 1);
        put_u16(out, 0x409);
        put_u16(out, id);
        put_u16(out, uint16_t(text.size()));
        // The offset is relative to the string storage and must be taken before the text is
        // appended. "Math Test" fills 18 bytes, so the PostScript name starts at 18.
        put_u16(out, uint16_t(storage.size()));
        storage.insert(storage.end(), text.begin(), text.end());
    }
    out.insert(out.end(), storage.begin(), storage.end());
    return out;
}

TEST(MathConstants, FallbacksWithoutMathOrOs2) {
    // DejaVu Sans ships a MATH table of its own.
    Font font = load(with_tables({{"OS/2", std::nullopt}, {"MATH", std::nullopt}}));
    const MathConstants& c = math_constants(font);
    const FaceMetrics& m = font.metrics();
    // The space width is measured from the space glyph, so it is the same with or without a MATH
    // table.
    EXPECT_DOUBLE_EQ(c.space_width, 651 * kUnit);
    EXPECT_EQ(c.script_percent_scale_down, 70);
    EXPECT_EQ(c.script_script_percent_scale_down, 50);
    EXPECT_DOUBLE_EQ(c.display_operator_min_height, 0);
    EXPECT_DOUBLE_EQ(c.subscript_shift_down, -0.2);
    EXPECT_DOUBLE_EQ(c.superscript_shift_up, 0.5);
    EXPECT_DOUBLE_EQ(c.radical_degree_bottom_raise_percent, 0.6);
    // Fallbacks that depend on the font are compared with its metrics, the others with plain
    // numbers.
    EXPECT_DOUBLE_EQ(c.axis_height, 0.5 * m.x_height);
    EXPECT_DOUBLE_EQ(c.flattened_accent_base_height, m.cap_height);
    EXPECT_DOUBLE_EQ(c.sub_superscript_gap_min, 4 * m.underline.thickness);
    EXPECT_DOUBLE_EQ(c.radical_display_style_vertical_gap,
                     m.underline.thickness + 0.25 * m.x_height);
    EXPECT_DOUBLE_EQ(c.space_after_script, 1.0 / 24);
    EXPECT_DOUBLE_EQ(c.skewed_fraction_horizontal_gap, 0.5);
    EXPECT_DOUBLE_EQ(c.radical_kern_after_degree, -10.0 / 18);
}

TEST(MathConstants, FallbackScriptShiftsAsTheMetricsStoreThem) {
    // With 1000 in `head` as the units per em, the stored 150 and 400 become 0.15 and 0.4. The
    // subscript shift changes its sign on the way, the superscript shift does not.
    Blob head = patched(table_of("head"), {{18, 1000}});
    Blob os2 = patched(table_of("OS/2"), {{16, 150}, {24, 400}});
    // The record lives as long as its font.
    Font font = load(with_tables({{"head", head}, {"OS/2", os2}, {"MATH", std::nullopt}}));
    const MathConstants& c = math_constants(font);
    EXPECT_DOUBLE_EQ(c.subscript_shift_down, -0.15);
    EXPECT_DOUBLE_EQ(c.superscript_shift_up, 0.4);
}

TEST(MathConstants, FromTheMathTable) {
    // 214 bytes hold the whole subtable, so each field has a value of its own and a record read
    // from the wrong place shows up: 290 is record 28, 510 is record 50, the last.
    Font full = load(with_tables({{"MATH", math_table(214)}}));
    const MathConstants& c = math_constants(full);
    EXPECT_EQ(c.script_percent_scale_down, 80);
    EXPECT_EQ(c.script_script_percent_scale_down, 60);
    EXPECT_DOUBLE_EQ(c.display_operator_min_height, 1300 * kUnit);
    EXPECT_DOUBLE_EQ(c.axis_height, 20 * kUnit);  // record 1: mathLeading is skipped
    EXPECT_DOUBLE_EQ(c.lower_limit_baseline_drop_min, 180 * kUnit);
    EXPECT_DOUBLE_EQ(c.fraction_numerator_shift_up, 290 * kUnit);  // past the stack records
    EXPECT_DOUBLE_EQ(c.skewed_fraction_horizontal_gap, 380 * kUnit);
    EXPECT_DOUBLE_EQ(c.skewed_fraction_vertical_gap, 390 * kUnit);
    EXPECT_DOUBLE_EQ(c.radical_kern_after_degree, 510 * kUnit);
    EXPECT_DOUBLE_EQ(c.radical_degree_bottom_raise_percent, 0.6);
    EXPECT_DOUBLE_EQ(c.space_width, 651 * kUnit);

    // A subtable that ends early reads 0 for whatever lies past its end.
    Font short_table = load(with_tables({{"MATH", math_table(100)}}));
    const MathConstants& s = math_constants(short_table);
    EXPECT_EQ(s.script_percent_scale_down, 80);
    EXPECT_DOUBLE_EQ(s.display_operator_min_height, 1300 * kUnit);
    EXPECT_DOUBLE_EQ(s.accent_base_height, 30 * kUnit);
    EXPECT_DOUBLE_EQ(s.lower_limit_baseline_drop_min, 180 * kUnit);
    // 100 bytes hold records 0 to 22, as 8 + 23 · 4 = 100, while record 28 would start at byte
    // 120. The fields past the end read as 0 and do not take the fallbacks: the degree raise is 0,
    // not 0.6.
    for (double v :
         {s.fraction_numerator_shift_up, s.fraction_rule_thickness, s.skewed_fraction_vertical_gap,
          s.overbar_rule_thickness, s.underbar_extra_descender, s.radical_vertical_gap,
          s.radical_kern_after_degree, s.radical_degree_bottom_raise_percent})
        EXPECT_EQ(v, 0);

    // A MATH table without a constants subtable takes the fallbacks.
    Blob empty_math = math_table(0);
    // Bytes 4 and 5 are the offset of the constants; 0 means there is no such subtable. The font
    // is a temporary below, but it lives until the comparison is done.
    set_u16(empty_math, 4, 0);
    EXPECT_EQ(math_constants(load(with_tables({{"MATH", empty_math}}))).script_percent_scale_down,
              70);
}

TEST(MathConstants, OnlyCambriaMathReadsTheDelimitedHeight) {
    // The PostScript name must match in full and in case. A suffix or lower-case letters lead back
    // to the ordinary displayOperatorMinHeight.
    const std::pair<const char*, double> cases[] = {
        {"CambriaMath", 1500 * kUnit},
        {"CambriaMath-Bold", 1300 * kUnit},
        {"cambriamath", 1300 * kUnit},
    };
    for (const auto& [name, height] : cases) {
        Font font = load(with_tables({{"MATH", math_table(214)}, {"name", name_table(name)}}));
        EXPECT_DOUBLE_EQ(math_constants(font).display_operator_min_height, height) << name;
    }
}

TEST(MathConstants, SpaceWidthWithoutASpaceGlyph) {
    // A character map that maps only "A".
    Blob cmap;
    put_u16(cmap, 0);
    put_u16(cmap, 1);
    put_u16(cmap, 3);
    put_u16(cmap, 1);
    put_u32(cmap, 12);
    // A format 4 subtable of 16 values, hence the length 32. It has two segments: "A" alone and
    // the closing 0xFFFF. The delta wraps modulo 65536, so 0x41 + (36 - 0x41) gives glyph 36.
    for (uint16_t v : std::initializer_list<uint16_t>{4, 32, 0, 4, 4, 1, 0, 0x41, 0xFFFF, 0, 0x41,
                                                      0xFFFF, uint16_t(36 - 0x41), 1, 0, 0})
        put_u16(cmap, v);
    Font font = load(with_tables({{"cmap", cmap}}));
    EXPECT_DOUBLE_EQ(math_constants(font).space_width, 5.0 / 18);
}

TEST(MathConstants, ComputedOnceAcrossThreads) {
    Font font = load(dejavu_sans());
    const MathConstants* seen[2] = {};
    // Each thread writes its own slot, and both joins come before the slots are read, so the only
    // state the threads share is the font.
    std::thread a([&] { seen[0] = &math_constants(font); });
    std::thread b([&] { seen[1] = &math_constants(font); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(&math_constants(font), seen[0]);
    // The same bytes loaded again get a record of their own. `font` is still alive here, so the
    // two addresses cannot be equal through reuse of memory.
    Font other = load(dejavu_sans());
    EXPECT_NE(&math_constants(other), seen[0]);
}

}  // namespace
}  // namespace quorel
