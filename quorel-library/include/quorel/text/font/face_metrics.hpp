#pragma once
// The vertical metrics of a face, in em, with the fallbacks a face without
// OS/2 or `post` metrics takes.
#include <optional>

namespace quorel {

class FaceView;

// A line's centre relative to the baseline (positive upwards) and its
// thickness, in em.
struct LineMetrics {
    double position = 0;
    double thickness = 0;
};

// The font's advice for synthesized sub- and superscripts, in em. The
// vertical offset is a shift upwards.
struct ScriptMetrics {
    double width = 0;
    double height = 0;
    double horizontal_offset = 0;
    double vertical_offset = 0;
};

struct FaceMetrics {
    double units_per_em = 0;
    double ascender = 0;
    double cap_height = 0;
    double x_height = 0;
    double descender = 0;
    LineMetrics strikethrough;
    LineMetrics underline;
    LineMetrics overline;
    std::optional<ScriptMetrics> subscript;
    std::optional<ScriptMetrics> superscript;

    // Font units to em; a result that is not finite is 0.
    double to_em(double units) const;
};

// From the raw `head`, `hhea`, `OS/2` and `post` tables; never fails.
FaceMetrics face_metrics(const FaceView& face);

}  // namespace quorel
