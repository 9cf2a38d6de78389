#pragma once
// The page margin: four sides, each unset, auto or a relative length, and
// whether left and right are the inside and outside of a bound document.
#include <optional>
#include <string>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/style_fold.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

struct Margin {
    SidesSmartRel sides;
    // When true, the left side is the inside (binding) margin and the right
    // side the outside one. Unset counts as false for layout.
    std::optional<bool> two_sided;
};

// auto or a relative length for every side, or a dictionary keyed by rest,
// x, y, top, bottom, outside, inside, left and right; the errors list what
// is accepted.
HintedMessageResult<Margin> cast_margin(Value value);
// One value when all four sides are equal and set and the margin is not
// two-sided; else a dictionary of the set sides (top, bottom, then inside
// and outside or left and right).
Value margin_into_value(const Margin& margin);

// Four auto sides, two_sided unset: what a chain without a margin reads.
Margin default_margin();

bool margins_equal(const Margin& a, const Margin& b);
void hash_margin(Hasher128& hasher, const Margin& margin);
// "Margin { sides: Sides { .. }, two_sided: None }"
void debug_margin(std::string& out, const Margin& margin);

// Side by side the inner setting wins where it gives one; so does the
// two-sided flag, so that a later rule setting only the top keeps the
// inside and outside of an earlier one.
template <>
struct StyleFold<Margin> {
    static Margin fold(Margin inner, Margin outer) {
        return {StyleFold<SidesSmartRel>::fold(std::move(inner.sides), std::move(outer.sides)),
                fold_given(inner.two_sided, outer.two_sided)};
    }
};

}  // namespace quorel
