// Per-cell settings: their casts, folds, resolution, lookup, values, hashes
// and debug text. The four instances share one implementation each and
// differ in the per-value operations of `Ops`.
#include "quorel/layout/grid/cellwise.hpp"

#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/visualize/auto_or_casts.hpp"

namespace quorel {

namespace {

// --- Per-value operations of the four instances -------------------------------

struct FillOps {
    using T = std::optional<Paint>;
    // Each operation set lends the shared templates the same five functions, so an instance is
    // changed here and not in the templates. The cast takes one single value; arrays and functions
    // are dealt with by cast_array and func_setting before it is reached.
    static HintedMessageResult<T> cast(Value v) { return cast_optional_paint(std::move(v)); }
    // An empty optional goes back to the language as `none`, a held paint as the paint's own
    // value.
    static Value into(const T& v) { return v ? paint_into_value(*v) : Value(NoneValue{}); }
    static bool eq(const T& a, const T& b) {
        // Presence has to agree before anything is dereferenced. After this test an empty `a`
        // means that `b` is empty too, so the next line reads both paints only when both exist.
        if (a.has_value() != b.has_value()) return false;
        return !a || paints_equal(*a, *b);
    }
    static void hash(Hasher128& h, const T& v) {
        // The presence word goes in first, 0 for no paint and 1 for a paint, so the empty case
        // still contributes to the hash and stays apart from a present paint. It matches the split
        // that eq makes.
        h.write_u64(v ? 1 : 0);
        if (v) hash_paint(*v, h);
    }
    static void debug(std::string& out, const T& v) {
        if (!v) {
            out += "None";
            return;
        }
        out += "Some(" + repr_paint(*v) + ")";
    }
};

struct AlignOps {
    using T = Smart<Alignment>;
    static HintedMessageResult<T> cast(Value v) { return cast_auto_or_alignment(std::move(v)); }
    static Value into(const T& v) {
        return v.is_auto() ? Value(AutoValue{}) : alignment_value(*v.custom);
    }
    // Only the custom parts are compared, without asking is_auto, so two autos are equal because
    // their custom parts are.
    static bool eq(const T& a, const T& b) { return a.custom == b.custom; }
    static void hash(Hasher128& h, const T& v) {
        h.write_u64(v.is_auto() ? 0 : 1);
        // The qualification is needed: inside this struct a bare `hash` would find the member
        // function being defined and stop looking, so the namespace's overload for alignments
        // would not be considered.
        if (!v.is_auto()) ::quorel::hash(h, *v.custom);
    }
    static void debug(std::string& out, const T& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        out += "Custom(" + v.custom->debug() + ")";
    }
};

struct InsetOps {
    using T = SidesRel;
    static HintedMessageResult<T> cast(Value v) { return cast_sides_of_relative(std::move(v)); }
    static Value into(const T& v) { return sides_into_value(v); }
    static bool eq(const T& a, const T& b) { return sides_rel_equals(a, b); }
    static void hash(Hasher128& h, const T& v) { hash_sides_rel(h, v); }
    static void debug(std::string& out, const T& v) { debug_sides_rel(out, v); }
};

struct StrokeOps {
    using T = SidesSharedStroke;
    static HintedMessageResult<T> cast(Value v) { return cast_sides_stroke(std::move(v)); }
    static Value into(const T& v) { return sides_stroke_into_value(v); }
    static bool eq(const T& a, const T& b) { return sides_stroke_equals(a, b); }
    static void hash(Hasher128& h, const T& v) { hash_sides_shared_stroke(h, v); }
    static void debug(std::string& out, const T& v) { sides_stroke_debug(out, v); }
};

// --- Shared implementation ---------------------------------------------------------

// Each item through the value cast; an array nobody else holds gives up its
// items instead of copying them.
template <class Ops>
HintedMessageResult<CellwiseSetting<typename Ops::T>> cast_array(Value value) {
    using Setting = CellwiseSetting<typename Ops::T>;
    // The callers have checked that the value holds an array. It is moved out rather than copied,
    // so that this function does not become a second holder of the storage and the uniqueness test
    // below can succeed.
    Array array = std::get<Array>(std::move(value));
    SharedVector<Value>& storage = array.items_mut();
    std::vector<typename Ops::T> items;
    items.reserve(storage.size());
    if (storage.is_unique()) {
        // The items may be emptied here because this array is their sole holder. QTRY leaves at
        // the first item that fails its cast, so the caller gets that item's error and no partly
        // filled setting.
        for (Value& item : storage.make_mut()) items.push_back(QTRY(Ops::cast(std::move(item))));
    } else {
        // Others still hold this storage, so each item is copied into the cast's by-value
        // parameter and the shared array stays as it was.
        for (const Value& item : storage) items.push_back(QTRY(Ops::cast(item)));
    }
    return Setting::of_array(std::move(items));
}

template <class Ops>
HintedMessageResult<CellwiseSetting<typename Ops::T>> cast_value(Value value) {
    return CellwiseSetting<typename Ops::T>::of_value(QTRY(Ops::cast(std::move(value))));
}

// The function is stored uncalled. Whether its results fit the setting is only found out in
// evaluate, cell by cell, so this step has no error to return.
template <class Ops>
CellwiseSetting<typename Ops::T> func_setting(Value value) {
    return CellwiseSetting<typename Ops::T>::of_func(std::get<Function>(std::move(value)));
}

Value count_value(uint64_t n) {
    // Positions up to INT64_MAX stay integers. One above it, 9223372036854775808, would turn
    // negative as an int64_t, so it is passed as a double, at the price of exactness for
    // neighbouring large numbers.
    if (n <= uint64_t(INT64_MAX)) return Value(int64_t(n));
    return Value(double(n));
}

// Calls the function with the cell's column and row, both and the list at
// the function's span, under the grid's styles and without a location.
DiagResult<Value> call_cell_function(const Function& func, PassContext& engine,
                                     const StyleChain& styles, uint64_t x, uint64_t y) {
    // The order of the two pushes is the order in which the function receives them: the cell in
    // column 2 of row 0 gives 2 and then 0. Both carry no name.
    SharedVector<ArgumentItem> items;
    items.push_back(ArgumentItem{std::nullopt, count_value(x), func.span, func.span});
    items.push_back(ArgumentItem{std::nullopt, count_value(y), func.span, func.span});
    Context context{.location = std::nullopt, .styles = styles};
    return call_function(func, engine, context, Arguments::from_items(func.span, std::move(items)));
}

// A value is copied; an array gives its entry by column (the default when
// empty); a function's result is cast and reported at the function.
template <class Ops, class T, class Finish>
DiagResult<T> evaluate(const CellwiseSetting<T>& setting, PassContext& engine,
                       const StyleChain& styles, uint64_t x, uint64_t y, Finish&& finish) {
    // Each accessor gives a null pointer when the setting has another form, so these tests pick
    // the branch. The stored value is returned by copy and the setting can be asked again for the
    // next cell.
    if (const T* value = setting.as_value()) return *value;
    if (const std::vector<T>* items = setting.as_array()) {
        // This test must come before the remainder below, since `x % 0` is undefined.
        if (items->empty()) return T{};
        // Entries repeat across the columns: with three entries, column 4 takes 4 % 3 = 1, the
        // second one. The row plays no part, so a column has the same entry in every row.
        return (*items)[x % items->size()];
    }
    // With the value and array forms ruled out only the function form is left, which is why the
    // pointer is dereferenced without a test.
    const Function& func = *setting.as_func();
    Value result = QTRY(call_cell_function(func, engine, styles, x, y));
    // The result goes through the single-value cast, not the cell-wise one, so a returned function
    // is not called in turn. A failed cast is reported at the function's span.
    auto cast = QTRY(hinted_result_at_span(Ops::cast(std::move(result)), func.span));
    // Only function results pass through `finish`. For strokes the cast gives unresolved sides
    // while T is the resolved type, and `finish` bridges the two; stored values and array entries
    // already have type T.
    return finish(std::move(cast));
}

// The way back from a setting to a language value: a single value through Ops::into, a function as
// itself, and an array as a new array with its items in the same order, an empty one staying
// empty.
template <class Ops>
Value into_value(const CellwiseSetting<typename Ops::T>& setting) {
    if (const auto* value = setting.as_value()) return Ops::into(*value);
    if (const Function* func = setting.as_func()) return Value(*func);
    const auto& items = *setting.as_array();
    auto values = SharedVector<Value>::with_capacity(items.size());
    for (const auto& item : items) values.push_back(Ops::into(item));
    return Value(Array::from_items(std::move(values)));
}

template <class Ops>
bool equals(const CellwiseSetting<typename Ops::T>& a, const CellwiseSetting<typename Ops::T>& b) {
    // The forms must agree first, because the lines below dereference b's accessor after testing
    // only a's. It also makes a single value differ from a one-entry array of that value, though
    // both give every cell the same.
    if (a.form.index() != b.form.index()) return false;
    if (const auto* value = a.as_value()) return Ops::eq(*value, *b.as_value());
    if (const Function* func = a.as_func()) return functions_equal(*func, *b.as_func());
    const auto& x = *a.as_array();
    const auto& y = *b.as_array();
    // Equal lengths keep `y[i]` in range. Arrays are compared as written and not by what the
    // columns would get, so `(auto,)` and `(auto, auto)` are unequal even though each lookup
    // agrees.
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!Ops::eq(x[i], y[i])) return false;
    return true;
}

// The hash has to follow equals: whatever equals tells apart or treats as the same should be
// reflected here, so the two are changed together.
template <class Ops>
void hash_setting(Hasher128& h, const CellwiseSetting<typename Ops::T>& setting) {
    // The form's index leads, so that a lone value and an array holding it feed different words to
    // the hasher.
    h.write_u64(setting.form.index());
    if (const auto* value = setting.as_value()) return Ops::hash(h, *value);
    if (const Function* func = setting.as_func()) return hash_function_value(*func, h);
    const auto& items = *setting.as_array();
    // The count goes ahead of the items, so arrays of different lengths already differ before
    // their first item.
    h.write_length_prefix(items.size());
    for (const auto& item : items) Ops::hash(h, item);
}

// Names the form around the text of the per-value operation. An alignment array of two autos
// prints as `Array([Auto, Auto])`, a fill of none as `Value(None)`, and an empty array as
// `Array([])`.
template <class Ops>
void debug_setting(std::string& out, const CellwiseSetting<typename Ops::T>& setting) {
    if (const auto* value = setting.as_value()) {
        out += "Value(";
        Ops::debug(out, *value);
        out += ')';
    } else if (const Function* func = setting.as_func()) {
        out += "Func(" + debug_function(*func) + ")";
    } else {
        out += "Array([";
        const auto& items = *setting.as_array();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out += ", ";
            Ops::debug(out, items[i]);
        }
        out += "])";
    }
}

// Lengths and ratios count along with full relative values; the accepted input for insets names
// just the relative type for all three.
bool is_relative_like(const Value& v) {
    return v.is<Length>() || v.is<Ratio>() || v.is<Relative>();
}

}  // namespace

// --- Casts ---------------------------------------------------------------------------

AcceptedInput cellwise_fill_input() {
    return accepted_types({NativeTypeId::color, NativeTypeId::gradient, NativeTypeId::tiling,
                           NativeTypeId::none, NativeTypeId::array, NativeTypeId::function});
}
AcceptedInput cellwise_align_input() {
    return accepted_types({NativeTypeId::alignment, NativeTypeId::auto_, NativeTypeId::array,
                           NativeTypeId::function});
}
AcceptedInput cellwise_inset_input() {
    return accepted_types({NativeTypeId::relative, NativeTypeId::dictionary, NativeTypeId::array,
                           NativeTypeId::function});
}
AcceptedInput cellwise_stroke_input() {
    return celled_sides_stroke_input_info();
}

HintedMessageResult<CellwiseFill> cast_cellwise_fill(Value value) {
    if (value.is<Function>()) return func_setting<FillOps>(std::move(value));
    if (value.is<Array>()) return cast_array<FillOps>(std::move(value));
    // The kind is tested before casting, so a value that fits nothing falls through to the error
    // below, whose list also names arrays and functions.
    if (value.is<NoneValue>() || is_paint_value(value))
        return cast_value<FillOps>(std::move(value));
    // The value is still whole here, since every branch that moves from it also returns.
    return std::unexpected(describe_cast_error(cellwise_fill_input(), value));
}

HintedMessageResult<CellwiseAlign> cast_cellwise_align(Value value) {
    if (value.is<Array>()) return cast_array<AlignOps>(std::move(value));
    if (value.is<Function>()) return func_setting<AlignOps>(std::move(value));
    // Testing alignment_of only asks whether the value is an alignment; the value itself is cast
    // afresh in AlignOps.
    if (value.is<AutoValue>() || alignment_of(value)) return cast_value<AlignOps>(std::move(value));
    return std::unexpected(describe_cast_error(cellwise_align_input(), value));
}

HintedMessageResult<CellwiseInset> cast_cellwise_inset(Value value) {
    if (value.is<Array>()) return cast_array<InsetOps>(std::move(value));
    if (value.is<Function>()) return func_setting<InsetOps>(std::move(value));
    if (value.is<Dictionary>() || is_relative_like(value))
        return cast_value<InsetOps>(std::move(value));
    return std::unexpected(describe_cast_error(cellwise_inset_input(), value));
}

HintedMessageResult<CellwiseStroke> cast_cellwise_stroke(Value value) {
    if (value.is<Array>()) return cast_array<StrokeOps>(std::move(value));
    if (value.is<Function>()) return func_setting<StrokeOps>(std::move(value));
    // Any one of these tests admits the value as a single setting for all cells. What each kind
    // means for the sides is left to cast_sides_stroke.
    if (value.is<NoneValue>() || value.is<Dictionary>() || value_stroke(value) ||
        value.is<Length>() || is_paint_value(value))
        return cast_value<StrokeOps>(std::move(value));
    return std::unexpected(describe_cast_error(cellwise_stroke_input(), value));
}

// --- Folds ---------------------------------------------------------------------------

CellwiseInset fold_celled_sides(CellwiseInset inner, CellwiseInset outer) {
    // Sides are merged only when both settings are single values. If either is an array or a
    // function, the inner one replaces the outer entirely: an inner array over an outer length
    // leaves just the array.
    if (!inner.as_value() || !outer.as_value()) return inner;
    return CellwiseInset::of_value(
        fold_sides_opt(std::get<0>(std::move(inner.form)), std::get<0>(std::move(outer.form))));
}

// Follows the same rule as the inset fold. Index 0 is the value form, which the guard has
// established for both settings before std::get reads them.
CellwiseStroke fold_celled_sides_stroke(CellwiseStroke inner, CellwiseStroke outer) {
    if (!inner.as_value() || !outer.as_value()) return inner;
    return CellwiseStroke::of_value(fold_sides_shared_stroke(std::get<0>(std::move(inner.form)),
                                                             std::get<0>(std::move(outer.form))));
}

// --- Resolution and lookup -------------------------------------------------------------

ResolvedCellwiseStroke resolve_cellwise_stroke(CellwiseStroke setting, const StyleChain& styles) {
    // The numbers are the positions of the forms in the variant: 0 a value, 1 a function, 2 an
    // array. Reordering the variant would break this switch and the folds' std::get<0>.
    switch (setting.form.index()) {
        case 0:
            return ResolvedCellwiseStroke::of_value(
                resolve_cell_stroke_sides(std::get<0>(std::move(setting.form)), styles));
        // A function has no strokes to resolve until it is called for a cell, so it passes through
        // unchanged and its results are resolved during evaluation.
        case 1:
            return ResolvedCellwiseStroke::of_func(std::get<1>(std::move(setting.form)));
        default: {
            // Entries keep their order, because evaluation picks them by column. An empty array
            // stays empty and later gives each cell a default set of resolved sides.
            std::vector<SidesSharedStroke> items = std::get<2>(std::move(setting.form));
            std::vector<SidesResolvedStroke> resolved;
            resolved.reserve(items.size());
            for (SidesSharedStroke& item : items)
                resolved.push_back(resolve_cell_stroke_sides(std::move(item), styles));
            return ResolvedCellwiseStroke::of_array(std::move(resolved));
        }
    }
}

DiagResult<std::optional<Paint>> evaluate_cellwise_setting(const CellwiseFill& setting,
                                                           PassContext& engine,
                                                           const StyleChain& styles, uint64_t x,
                                                           uint64_t y) {
    // Paints need no further step after the cast, so the finishing function hands its argument
    // straight back.
    return evaluate<FillOps>(setting, engine, styles, x, y, [](auto v) { return v; });
}

DiagResult<Smart<Alignment>> evaluate_cellwise_setting(const CellwiseAlign& setting,
                                                       PassContext& engine,
                                                       const StyleChain& styles, uint64_t x,
                                                       uint64_t y) {
    return evaluate<AlignOps>(setting, engine, styles, x, y, [](auto v) { return v; });
}

DiagResult<SidesRel> evaluate_cellwise_setting(const CellwiseInset& setting, PassContext& engine,
                                               const StyleChain& styles, uint64_t x, uint64_t y) {
    return evaluate<InsetOps>(setting, engine, styles, x, y, [](auto v) { return v; });
}

DiagResult<SidesResolvedStroke> evaluate_cellwise_setting(const ResolvedCellwiseStroke& setting,
                                                          PassContext& engine,
                                                          const StyleChain& styles, uint64_t x,
                                                          uint64_t y) {
    // Values and arrays were resolved by resolve_cellwise_stroke beforehand; sides fresh from a
    // function are resolved here, with the same styles that were passed to the call.
    return evaluate<StrokeOps>(setting, engine, styles, x, y, [&](SidesSharedStroke sides) {
        return resolve_cell_stroke_sides(std::move(sides), styles);
    });
}

// --- Values, equality, hashing, debug text ---------------------------------------------

Value cellwise_into_value(const CellwiseFill& s) {
    return into_value<FillOps>(s);
}
Value cellwise_into_value(const CellwiseAlign& s) {
    return into_value<AlignOps>(s);
}
Value cellwise_into_value(const CellwiseInset& s) {
    return into_value<InsetOps>(s);
}
Value cellwise_into_value(const CellwiseStroke& s) {
    return into_value<StrokeOps>(s);
}

bool cellwise_equals(const CellwiseFill& a, const CellwiseFill& b) {
    return equals<FillOps>(a, b);
}
bool cellwise_equals(const CellwiseAlign& a, const CellwiseAlign& b) {
    return equals<AlignOps>(a, b);
}
bool cellwise_equals(const CellwiseInset& a, const CellwiseInset& b) {
    return equals<InsetOps>(a, b);
}
bool cellwise_equals(const CellwiseStroke& a, const CellwiseStroke& b) {
    return equals<StrokeOps>(a, b);
}

void hash_cellwise(Hasher128& h, const CellwiseFill& s) {
    hash_setting<FillOps>(h, s);
}
void hash_cellwise(Hasher128& h, const CellwiseAlign& s) {
    hash_setting<AlignOps>(h, s);
}
void hash_cellwise(Hasher128& h, const CellwiseInset& s) {
    hash_setting<InsetOps>(h, s);
}
void hash_cellwise(Hasher128& h, const CellwiseStroke& s) {
    hash_setting<StrokeOps>(h, s);
}

void debug_cellwise(std::string& out, const CellwiseFill& s) {
    debug_setting<FillOps>(out, s);
}
void debug_cellwise(std::string& out, const CellwiseAlign& s) {
    debug_setting<AlignOps>(out, s);
}
void debug_cellwise(std::string& out, const CellwiseInset& s) {
    debug_setting<InsetOps>(out, s);
}
void debug_cellwise(std::string& out, const CellwiseStroke& s) {
    debug_setting<StrokeOps>(out, s);
}

}  // namespace quorel
