#pragma once
// How far justification may shrink and stretch the gaps of a paragraph: the
// spaces between words (`spacing`, relative to the space's own width) and
// the gaps between characters (`tracking`). A set rule may give either
// part; the getter always answers both, the innermost given part winning
// whole (its minimum and maximum together).
#include <optional>
#include <string>

#include "quorel/foundations/styles.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

template <class T>
struct JustificationBounds {
    T min;
    T max;
};

struct JustificationLimits {
    std::optional<JustificationBounds<Relative>> spacing;
    std::optional<JustificationBounds<Length>> tracking;
};

// The field of `par` that holds the limits.
inline constexpr uint8_t kParJustificationLimitsField = 3;

// Spaces from two thirds to three halves of their width; no tracking.
const JustificationBounds<Relative>& default_justification_spacing();
const JustificationBounds<Length>& default_justification_tracking();
// Both parts, at their defaults.
JustificationLimits default_justification_limits();

// Each part: the inner one when given, else the outer one.
JustificationLimits fold_justification_limits(JustificationLimits inner,
                                              const JustificationLimits& outer);

// Every `justification-limits` of `par` in the chain, folded innermost first
// and finally over the default. The lengths stay unresolved.
JustificationLimits par_justification_limits(const StyleChain& chain);

// Appends a style property of `par` with the limits (what a set rule of the
// paragraph's field stores).
void push_style_par_justification_limits(Styles& styles, JustificationLimits limits,
                                         NodeSpan span = NodeSpan::detached());

bool justification_limits_equal(const JustificationLimits& a, const JustificationLimits& b);
void hash(Hasher128& hasher, const JustificationLimits& limits);
void debug_justification_limits(std::string& out, const JustificationLimits& limits);

}  // namespace quorel
