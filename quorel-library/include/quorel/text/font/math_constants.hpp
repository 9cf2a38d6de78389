#pragma once
// The constants math layout reads of a face: from its MATH table where it
// has one, else derived from its metrics. Computed once per font.
#include <cstdint>

#include <optional>
#include "quorel/text/font/face_metrics.hpp"

namespace quorel {

class FaceView;
class Font;

// Every length in em. The two scale-down percentages are as stored (70
// means 70 %); the radical's degree raise is a plain ratio (0.6 = 60 %).
struct MathConstants {
    double space_width = 0;
    int16_t script_percent_scale_down = 0;
    int16_t script_script_percent_scale_down = 0;
    double display_operator_min_height = 0;
    double axis_height = 0;
    double accent_base_height = 0;
    double flattened_accent_base_height = 0;
    double subscript_shift_down = 0;
    double subscript_top_max = 0;
    double subscript_baseline_drop_min = 0;
    double superscript_shift_up = 0;
    double superscript_shift_up_cramped = 0;
    double superscript_bottom_min = 0;
    double superscript_baseline_drop_max = 0;
    double sub_superscript_gap_min = 0;
    double superscript_bottom_max_with_subscript = 0;
    double space_after_script = 0;
    double upper_limit_gap_min = 0;
    double upper_limit_baseline_rise_min = 0;
    double lower_limit_gap_min = 0;
    double lower_limit_baseline_drop_min = 0;
    double fraction_numerator_shift_up = 0;
    double fraction_numerator_display_style_shift_up = 0;
    double fraction_denominator_shift_down = 0;
    double fraction_denominator_display_style_shift_down = 0;
    double fraction_numerator_gap_min = 0;
    double fraction_num_display_style_gap_min = 0;
    double fraction_rule_thickness = 0;
    double fraction_denominator_gap_min = 0;
    double fraction_denom_display_style_gap_min = 0;
    double skewed_fraction_vertical_gap = 0;
    double skewed_fraction_horizontal_gap = 0;
    double overbar_vertical_gap = 0;
    double overbar_rule_thickness = 0;
    double overbar_extra_ascender = 0;
    double underbar_vertical_gap = 0;
    double underbar_rule_thickness = 0;
    double underbar_extra_descender = 0;
    double radical_vertical_gap = 0;
    double radical_display_style_vertical_gap = 0;
    double radical_rule_thickness = 0;
    double radical_extra_ascender = 0;
    double radical_kern_before_degree = 0;
    double radical_kern_after_degree = 0;
    double radical_degree_bottom_raise_percent = 0;
};

// The font's constants: computed on the first call (concurrent first calls
// wait for the one computing), the same record on every later call, valid
// as long as the font.
const MathConstants& math_constants(const Font& font);

// The computation itself, over a face's tables; `space_advance` is the
// advance of the glyph of U+0020 in font units, if any.
MathConstants compute_math_constants(const FaceView& face, const FaceMetrics& metrics,
                                     std::optional<uint16_t> space_advance);

}  // namespace quorel
