#pragma once
// A paragraph's configuration, computed from its styles and children
// before collection and read by every later step.
#include <optional>

#include "quorel/foundations/content.hpp"
#include "quorel/layout/abs.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/dir.hpp"
#include "quorel/model/justification_limits.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/text/text_values.hpp"

namespace quorel::layout {

enum class LineBreakMode : uint8_t { Simple, Optimized };

struct ParagraphSettings {
    JustificationLimits justification_limits = default_justification_limits();
    Costs costs;
    AbsoluteLength first_line_indent;
    AbsoluteLength hanging_indent;
    // The marker element of numbered lines, when lines are numbered.
    std::optional<Content> line_marker;
    AbsoluteLength font_size = AbsoluteLength::pt(11);
    bool justify = false;
    LineBreakMode linebreaks = LineBreakMode::Simple;
    // The language every child shares, if they share one.
    std::optional<Lang> lang;
    bool fallback = true;
    bool cjk_latin_spacing = false;
    // On the page axis: start is the left edge.
    FixedAlignment align = FixedAlignment::Start;
    // None when the pieces disagree: each piece's own setting decides.
    std::optional<bool> hyphenate;
    Direction dir = Direction::LTR;
};

}  // namespace quorel::layout
