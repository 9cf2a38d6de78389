#pragma once
// Settings given per cell: one value for every cell, a function of the
// cell's column and row, or an array of values taken by column (cycled).
// The grid's `fill`, `align`, `inset` and `stroke` are such settings.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/style_fold.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/grid/cell_sides.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/visualize/paint.hpp"

namespace quorel {

class Hasher128;
struct PassContext;
struct StyleChain;

// The forms in this order (`Value`, `Func`, `Array`); the function keeps its
// span, where the errors of its calls and results are reported. Copying one
// shares a function and the strokes of its values, and copies an array.
template <class T>
struct CellwiseSetting {
    std::variant<T, Function, std::vector<T>> form;

    static CellwiseSetting of_value(T value) {
        return {decltype(form)(std::in_place_index<0>, std::move(value))};
    }
    static CellwiseSetting of_func(Function func) {
        return {decltype(form)(std::in_place_index<1>, std::move(func))};
    }
    static CellwiseSetting of_array(std::vector<T> items) {
        return {decltype(form)(std::in_place_index<2>, std::move(items))};
    }

    const T* as_value() const { return std::get_if<0>(&form); }
    const Function* as_func() const { return std::get_if<1>(&form); }
    const std::vector<T>* as_array() const { return std::get_if<2>(&form); }
};

// The same forms after the value and the array entries were resolved against
// a style chain; a function's results are resolved as they come.
template <class T>
using ResolvedCellwiseSetting = CellwiseSetting<T>;

using CellwiseFill = CellwiseSetting<std::optional<Paint>>;
using CellwiseAlign = CellwiseSetting<Smart<Alignment>>;
using CellwiseInset = CellwiseSetting<SidesRel>;
using CellwiseStroke = CellwiseSetting<SidesSharedStroke>;
using ResolvedCellwiseStroke = ResolvedCellwiseSetting<SidesResolvedStroke>;

// --- Casts --------------------------------------------------------------------

// What each setting accepts, as its cast errors list it.
AcceptedInput cellwise_fill_input();    // color, gradient, tiling, none, array, function
AcceptedInput cellwise_align_input();   // alignment, auto, array, function
AcceptedInput cellwise_inset_input();   // relative length, dictionary, array, function
AcceptedInput cellwise_stroke_input();  // the per-side stroke kinds, array, function

// An array casts item by item, the first failing item's own error ending it;
// a function is kept uncalled; anything else is the one value for all cells.
HintedMessageResult<CellwiseFill> cast_cellwise_fill(Value value);
HintedMessageResult<CellwiseAlign> cast_cellwise_align(Value value);
HintedMessageResult<CellwiseInset> cast_cellwise_inset(Value value);
HintedMessageResult<CellwiseStroke> cast_cellwise_stroke(Value value);

// --- Folds --------------------------------------------------------------------

// Inner over outer: two single values fold side by side; when either is a
// function or an array, the inner setting is taken whole. (Fill and
// alignment never fold: the innermost setting decides.)
CellwiseInset fold_celled_sides(CellwiseInset inner, CellwiseInset outer);
CellwiseStroke fold_celled_sides_stroke(CellwiseStroke inner, CellwiseStroke outer);

template <>
struct StyleFold<CellwiseInset> {
    static CellwiseInset fold(CellwiseInset inner, CellwiseInset outer) {
        return fold_celled_sides(std::move(inner), std::move(outer));
    }
};
template <>
struct StyleFold<CellwiseStroke> {
    static CellwiseStroke fold(CellwiseStroke inner, CellwiseStroke outer) {
        return fold_celled_sides_stroke(std::move(inner), std::move(outer));
    }
};

// --- Resolution and lookup ------------------------------------------------------

// Once per grid: the value's and every array entry's strokes at the text
// size of `styles`; a function stays as it is.
ResolvedCellwiseStroke resolve_cellwise_stroke(CellwiseStroke setting, const StyleChain& styles);

// The setting for the cell at content column x and row y. A value is copied;
// an array gives its entry x mod length (the type's default when empty); a
// function is called with x and y under the grid's styles, and its result
// cast (a failing cast reported at the function) and, for strokes, resolved.
DiagResult<std::optional<Paint>> evaluate_cellwise_setting(const CellwiseFill& setting,
                                                           PassContext& engine,
                                                           const StyleChain& styles, uint64_t x,
                                                           uint64_t y);
DiagResult<Smart<Alignment>> evaluate_cellwise_setting(const CellwiseAlign& setting,
                                                       PassContext& engine,
                                                       const StyleChain& styles, uint64_t x,
                                                       uint64_t y);
DiagResult<SidesRel> evaluate_cellwise_setting(const CellwiseInset& setting, PassContext& engine,
                                               const StyleChain& styles, uint64_t x, uint64_t y);
DiagResult<SidesResolvedStroke> evaluate_cellwise_setting(const ResolvedCellwiseStroke& setting,
                                                          PassContext& engine,
                                                          const StyleChain& styles, uint64_t x,
                                                          uint64_t y);

// --- Values, equality, hashing, debug text -------------------------------------

// A value reads as its value does, a function as itself, an array as an
// array of its entries' readings.
Value cellwise_into_value(const CellwiseFill& setting);
Value cellwise_into_value(const CellwiseAlign& setting);
Value cellwise_into_value(const CellwiseInset& setting);
Value cellwise_into_value(const CellwiseStroke& setting);

// The same form with equal contents; functions by identity.
bool cellwise_equals(const CellwiseFill& a, const CellwiseFill& b);
bool cellwise_equals(const CellwiseAlign& a, const CellwiseAlign& b);
bool cellwise_equals(const CellwiseInset& a, const CellwiseInset& b);
bool cellwise_equals(const CellwiseStroke& a, const CellwiseStroke& b);

// The form's index, then its contents (an array's length first).
void hash_cellwise(Hasher128& hasher, const CellwiseFill& setting);
void hash_cellwise(Hasher128& hasher, const CellwiseAlign& setting);
void hash_cellwise(Hasher128& hasher, const CellwiseInset& setting);
void hash_cellwise(Hasher128& hasher, const CellwiseStroke& setting);

// "Value(..)", "Func(..)", "Array([..])".
void debug_cellwise(std::string& out, const CellwiseFill& setting);
void debug_cellwise(std::string& out, const CellwiseAlign& setting);
void debug_cellwise(std::string& out, const CellwiseInset& setting);
void debug_cellwise(std::string& out, const CellwiseStroke& setting);

}  // namespace quorel
