// The direction of text in force, and alignments resolved against it.
#include "quorel/text/text_direction.hpp"

#include "quorel/text/text_props.hpp"

namespace quorel {

// Decides which way text runs and resolves an alignment into fixed positions on both axes. An
// explicit direction wins; without one, the language found in the style chain decides. The
// resolver passes the chain's own `dir` through that choice, and only the horizontal axis depends
// on the result.
Direction text_dir_or_lang_dir(TextDir dir, const StyleChain& chain) {
    if (auto fixed = dir.direction()) return *fixed;
    return lang_direction(text_lang_in(chain));
}

Axes<FixedAlignment> resolve_alignment_direction(Alignment align, const StyleChain& chain) {
    bool positive = direction_is_positive(text_dir_or_lang_dir(text_dir_in(chain), chain));
    // Start and End trade places when the direction is not positive, so Start then yields
    // FixedAlignment::End. Left and Right ignore the direction: Left is FixedAlignment::Start
    // either way.
    FixedAlignment start = positive ? FixedAlignment::Start : FixedAlignment::End;
    FixedAlignment end = positive ? FixedAlignment::End : FixedAlignment::Start;
    FixedAlignment x = start;
    switch (align.x().value_or(HAlignment::Start)) {
        case HAlignment::Start:
            x = start;
            break;
        case HAlignment::Left:
            x = FixedAlignment::Start;
            break;
        case HAlignment::Center:
            x = FixedAlignment::Center;
            break;
        case HAlignment::Right:
            x = FixedAlignment::End;
            break;
        case HAlignment::End:
            x = end;
            break;
    }
    FixedAlignment y = FixedAlignment::Start;
    switch (align.y().value_or(VAlignment::Top)) {
        case VAlignment::Top:
            y = FixedAlignment::Start;
            break;
        case VAlignment::Horizon:
            y = FixedAlignment::Center;
            break;
        case VAlignment::Bottom:
            y = FixedAlignment::End;
            break;
    }
    return {x, y};
}

}  // namespace quorel
