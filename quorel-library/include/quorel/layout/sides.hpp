#pragma once
// Four values of one type, one per side or per corner of a box. A part that
// may be left out is a `std::optional`: when an inner setting folds over an
// outer one, a part the inner one does not give is taken from the outer one,
// and two given parts fold by their own rule (so a side given as none inside
// still wins over an outer stroke).
#include <optional>
#include <string>
#include <utility>

#include "quorel/foundations/style_fold.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

template <class T>
struct Sides {
    T left{}, top{}, right{}, bottom{};

    static Sides splat(const T& value) { return {value, value, value, value}; }
};

template <class T>
struct Corners {
    T top_left{}, top_right{}, bottom_right{}, bottom_left{};

    static Corners splat(const T& value) { return {value, value, value, value}; }
};

template <class T>
struct StyleFold<Sides<std::optional<T>>> {
    static Sides<std::optional<T>> fold(Sides<std::optional<T>> inner,
                                        Sides<std::optional<T>> outer) {
        return {fold_given(std::move(inner.left), std::move(outer.left)),
                fold_given(std::move(inner.top), std::move(outer.top)),
                fold_given(std::move(inner.right), std::move(outer.right)),
                fold_given(std::move(inner.bottom), std::move(outer.bottom))};
    }
};

template <class T>
struct StyleFold<Corners<std::optional<T>>> {
    static Corners<std::optional<T>> fold(Corners<std::optional<T>> inner,
                                          Corners<std::optional<T>> outer) {
        return {fold_given(std::move(inner.top_left), std::move(outer.top_left)),
                fold_given(std::move(inner.top_right), std::move(outer.top_right)),
                fold_given(std::move(inner.bottom_right), std::move(outer.bottom_right)),
                fold_given(std::move(inner.bottom_left), std::move(outer.bottom_left))};
    }
};

// --- The per-side and per-corner records of boxes, blocks and shapes --------

// Each side unset or a relative length (`inset`, `outset`).
using SidesRel = Sides<std::optional<Relative>>;
// Each corner unset or a relative length (`radius`).
using CornersRel = Corners<std::optional<Relative>>;
// Each side unset, none, or a partial stroke (`stroke`).
using SidesStroke = Sides<std::optional<std::optional<Stroke>>>;
// The same with shared strokes (cells and grids).
using SidesSharedStroke = Sides<std::optional<std::optional<SharedStroke>>>;
// Each side unset, auto, or a relative length.
using SidesSmartRel = Sides<std::optional<Smart<Relative>>>;
// Each side a relative length whose em part is resolved.
using SidesResolved = Sides<ResolvedRelative>;

// From a document value. A length, ratio or relative length sets every side;
// a dictionary sets each side from its own key, else "x" (left, right) or
// "y" (top, bottom), else "rest". An empty dictionary sets nothing; any
// other key fails listing the valid ones.
HintedMessageResult<SidesRel> cast_sides_of_relative(Value value);
// The same keys with none or a stroke per side; an empty dictionary sets
// nothing; any single stroke-like value (including a non-empty dictionary
// without side keys) sets all four.
HintedMessageResult<SidesStroke> cast_sides_of_strokes(Value value);
// One relative length for every corner, or a dictionary keyed by corner
// ("top-left", ...), side ("left" reaches both left corners, ...) or "rest";
// a corner's own key beats its top or bottom side, which beats its left or
// right side.
HintedMessageResult<CornersRel> cast_corners_of_relative(Value value);

// relative length, dictionary.
AcceptedInput sides_of_relative_input();
// length, color, gradient, tiling, dictionary, stroke, none.
AcceptedInput sides_stroke_input_info();

// Part by part: the inner part where it is set, else the outer.
SidesRel fold_sides_opt(SidesRel inner, SidesRel outer);
CornersRel fold_sides_opt(CornersRel inner, CornersRel outer);
// Side by side: an unset side takes the other; a none on either side keeps
// the inner; two strokes fold part by part.
SidesStroke fold_sides_stroke(SidesStroke inner, SidesStroke outer);

// Read back: the one value when all four parts are set and equal, else a
// dictionary of the set parts in their order (so nothing set reads `(:)`).
Value sides_into_value(const SidesRel& sides);
Value corners_into_value(const CornersRel& corners);
Value sides_stroke_into_value(const SidesStroke& sides);
Value sides_stroke_into_value(const SidesSharedStroke& sides);

SidesStroke sides_stroke_splat(std::optional<Stroke> stroke);

// Part-by-part equality (unset, none and auto compare by state).
bool sides_rel_equals(const SidesRel& a, const SidesRel& b);
bool corners_rel_equals(const CornersRel& a, const CornersRel& b);
bool sides_stroke_equals(const SidesStroke& a, const SidesStroke& b);
bool sides_stroke_equals(const SidesSharedStroke& a, const SidesSharedStroke& b);
// All four parts in the same state, with equal values where set.
bool sides_all_equal(const SidesRel& sides);
bool sides_all_equal(const CornersRel& corners);
bool sides_all_equal(const SidesStroke& sides);
bool sides_all_equal(const SidesSmartRel& sides);

// Left and right against the width, top and bottom against the height.
Sides<AbsoluteLength> sides_rel_resolve(const SidesResolved& sides, Dimensions size);
bool sides_rel_is_zero(const SidesResolved& sides);

// Each part through its unset and none layers, in record order.
void hash_sides_rel(Hasher128& hasher, const SidesRel& sides);
void hash_corners_rel(Hasher128& hasher, const CornersRel& corners);
void hash_sides_stroke(Hasher128& hasher, const SidesStroke& sides);
// "Sides { left: Some(..), top: None, .. }", "Corners { top_left: .. }";
// four equal sides print as "Sides::splat(Some(..))".
void debug_sides_rel(std::string& out, const SidesRel& sides);
void debug_corners_rel(std::string& out, const CornersRel& corners);
void debug_sides_stroke(std::string& out, const SidesStroke& sides);

}  // namespace quorel
