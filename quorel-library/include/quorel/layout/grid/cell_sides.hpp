#pragma once
// The strokes of a cell's four edges. Each side is unset (an outer level or
// the default decides), none (explicitly no stroke), or a shared stroke; one
// stroke given for several sides is one allocation they all refer to. The
// resolved form holds strokes whose lengths are absolute.
#include <optional>
#include <string>
#include <utility>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

class Hasher128;
struct StyleChain;

// A shared stroke whose lengths layout has made absolute.
using SharedAbsStroke = Rc<AbsStroke>;

// Two resolved strokes fold part by part into a new box (a box nobody else
// holds is emptied instead of copied).
SharedAbsStroke fold_shared_abs_stroke(SharedAbsStroke inner, SharedAbsStroke outer);
template <>
struct StyleFold<SharedAbsStroke> {
    static SharedAbsStroke fold(SharedAbsStroke inner, SharedAbsStroke outer) {
        return fold_shared_abs_stroke(std::move(inner), std::move(outer));
    }
};
// One side: unset, none, or a stroke.
using SideSharedStroke = std::optional<std::optional<SharedStroke>>;
using SideResolvedStroke = std::optional<std::optional<SharedAbsStroke>>;
// `SidesSharedStroke` (layout/sides.hpp) is the unresolved set.
using SidesResolvedStroke = Sides<SideResolvedStroke>;

// length, color, gradient, tiling, dictionary, stroke, none; then array and
// function for the settings that also take those.
AcceptedInput celled_sides_stroke_input_info();

// From a document value. A dictionary naming any of "left", "top", "right",
// "bottom", "x", "y" or "rest" sets the sides from those keys (a side's own
// key, else its axis, else "rest"; read in the order rest, x, y, left, top,
// right, bottom, the first failing cast ending it; other keys fail); the
// empty dictionary sets nothing; any other stroke-like value (a dictionary of
// stroke parts too) or none sets all four sides to one shared result.
HintedMessageResult<SidesSharedStroke> cast_sides_stroke(Value value);

// Each stroke at the styles' text size. Sides that share one stroke share
// its resolved box too; unset and none stay as they are.
SidesResolvedStroke resolve_cell_stroke_sides(SidesSharedStroke sides, const StyleChain& styles);

// Side by side, inner over outer: an unset side takes the other; a none on
// either side keeps the inner; two strokes fold part by part into a new box
// (a box nobody else holds is emptied instead of copied).
SidesSharedStroke fold_sides_shared_stroke(SidesSharedStroke inner, SidesSharedStroke outer);
SidesResolvedStroke fold_sides_resolved_stroke(SidesResolvedStroke inner,
                                               SidesResolvedStroke outer);

// Each side's two presence flags, then its stroke's parts.
void hash_sides_shared_stroke(Hasher128& hasher, const SidesSharedStroke& sides);
// "Sides::splat(Some(None))" when the four sides are equal, else
// "Sides { left: None, top: Some(Some(Stroke { .. })), .. }".
void sides_stroke_debug(std::string& out, const SidesSharedStroke& sides);

}  // namespace quorel
