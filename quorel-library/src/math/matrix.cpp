/*
 * Implements matrices, vectors and cases: reading their arguments, converting the delimiter and
 * augmentation fields, and resolving fields against the styles. The constructors and the matrix
 * set rule read named arguments through FieldCast, which uses the conversions defined in FieldOps.
 * A matrix then gathers its positional arguments into rows and pads them to a rectangle. The typed
 * readers at the end give layout code the resolved values.
 */
#include "quorel/math/matrix.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "math/field_cast.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

// --- Augmentation ----------------------------------------------------------------

HintedMessageResult<AugmentOffsets> cast_augment_offsets(const Value& value) {
    // A lone integer is shorthand for a list of one: 2 becomes [2].
    if (const int64_t* offset = value.get_if<int64_t>()) return AugmentOffsets{*offset};
    if (const Array* array = value.get_if<Array>()) {
        AugmentOffsets offsets;
        offsets.reserve(array->items().size());
        // The first item that is not an integer fails the whole cast, so no partial list is
        // returned. An empty array is accepted and gives no lines.
        for (const Value& item : array->items()) offsets.push_back(QTRY(cast_value_to_int(item)));
        return offsets;
    }
    return std::unexpected(
        describe_cast_error(accepted_types({NativeTypeId::int_, NativeTypeId::array}), value));
}

HintedMessageResult<Augment> cast_augment(const Value& value) {
    Augment augment;
    if (const int64_t* offset = value.get_if<int64_t>()) {
        // A bare integer means one vertical line: 2 gives vline [2] and leaves hline and stroke at
        // their defaults.
        augment.vline.push_back(*offset);
        return augment;
    }
    if (const Dictionary* dict = value.get_if<Dictionary>()) {
        // Each key is optional, and one that is missing leaves its field at the default.
        if (const Value* hline = dictionary_find(*dict, "hline"))
            augment.hline = QTRY(cast_augment_offsets(*hline));
        if (const Value* vline = dictionary_find(*dict, "vline"))
            augment.vline = QTRY(cast_augment_offsets(*vline));
        if (const Value* stroke = dictionary_find(*dict, "stroke"))
            augment.stroke = Smart<Stroke>::of(QTRY(cast_stroke(*stroke)));
        return augment;
    }
    return std::unexpected(
        describe_cast_error(accepted_types({NativeTypeId::int_, NativeTypeId::dictionary}), value));
}

namespace {

Value offsets_value(const AugmentOffsets& offsets) {
    auto items = SharedVector<Value>::with_capacity(offsets.size());
    for (int64_t offset : offsets) items.push_back(Value(offset));
    return Value(Array::from_items(std::move(items)));
}

void debug_offsets(std::string& out, const AugmentOffsets& offsets) {
    out += '[';
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(offsets[i]);
    }
    out += ']';
}

}  // namespace

// Uses the short integer form only where cast_augment would read back the same augmentation. One
// vertical line at 2 with an automatic stroke becomes 2, but vline [1, 3], a horizontal line or an
// explicit stroke needs the dictionary, since an integer could not carry it.
Value augment_into_value(const Augment& augment) {
    if (augment.stroke.is_auto() && augment.hline.empty() && augment.vline.size() == 1)
        return Value(augment.vline.front());
    Dictionary dict = dictionary_new();
    dictionary_insert(dict, SharedString("hline"), offsets_value(augment.hline));
    dictionary_insert(dict, SharedString("vline"), offsets_value(augment.vline));
    dictionary_insert(dict, SharedString("stroke"), FieldOps<Smart<Stroke>>::into(augment.stroke));
    return Value(std::move(dict));
}

void debug_augment(std::string& out, const Augment& augment) {
    out += "Augment { hline: ";
    debug_offsets(out, augment.hline);
    out += ", vline: ";
    debug_offsets(out, augment.vline);
    out += ", stroke: ";
    FieldOps<Smart<Stroke>>::debug(out, augment.stroke);
    out += " }";
}

// Only the stroke is merged; the inner line positions win outright and the outer ones are dropped.
// With inner vline [1] and an automatic stroke, and outer vline [2] and a red stroke, the result
// is vline [1] in red. Two explicit strokes are folded field by field, and an automatic outer
// stroke leaves the inner one alone. Both are checked for auto before custom is dereferenced.
Augment fold_augment(Augment inner, Augment outer) {
    if (inner.stroke.is_auto()) {
        inner.stroke = std::move(outer.stroke);
    } else if (!outer.stroke.is_auto()) {
        inner.stroke = Smart<Stroke>::of(
            fold_stroke_fields(std::move(*inner.stroke.custom), std::move(*outer.stroke.custom)));
    }
    return inner;
}

// --- Field types --------------------------------------------------------------

template <>
struct FieldOps<DelimiterPair> {
    static Value into(const DelimiterPair& v) { return delimiter_pair_into_value(v); }
    static HintedMessageResult<DelimiterPair> cast(const Value& v) {
        return cast_delimiter_pair(v);
    }
    static MessageResult<DelimiterPair> from(const Value& v) {
        return layout_fields::message_only(cast_delimiter_pair(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::array, NativeTypeId::none,
                                               NativeTypeId::symbol, NativeTypeId::str};
        return ids;
    }
    static void hash(Hasher128& h, const DelimiterPair& v) {
        // The presence flag goes in ahead of each character, so the side of a missing delimiter
        // matters: "(" with no closing one feeds true, the character, false, while the mirrored
        // pair feeds false, true, the character.
        for (Delimiter d : {v.open, v.close}) {
            h.write_bool(d.has_value());
            if (d) h.write_u32(static_cast<uint32_t>(*d));
        }
    }
    static bool eq(const DelimiterPair& a, const DelimiterPair& b) { return a == b; }
    static void debug(std::string& out, const DelimiterPair& v) { debug_delimiter_pair(out, v); }
};

// This specialization and the one above must stand ahead of the code that uses them, such as the
// named calls in the constructors, because an explicit specialization has to be declared before
// its first use.
template <>
struct FieldOps<std::optional<Augment>> {
    static Value into(const std::optional<Augment>& v) {
        return v ? augment_into_value(*v) : Value(NoneValue{});
    }
    static HintedMessageResult<std::optional<Augment>> cast(const Value& v) {
        if (v.is<NoneValue>()) return std::optional<Augment>();
        // cast_augment would refuse other types as well, but its message names only integer and
        // dictionary. Testing here lets the error below list none too.
        if (v.is<int64_t>() || v.is<Dictionary>())
            return std::optional<Augment>(QTRY(cast_augment(v)));
        return std::unexpected(describe_types_cast_error(accepts(), v));
    }
    static MessageResult<std::optional<Augment>> from(const Value& v) {
        return layout_fields::message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::int_, NativeTypeId::dictionary,
                                               NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, const std::optional<Augment>& v) {
        h.write_bool(v.has_value());
        if (!v) return;
        for (const AugmentOffsets* offsets : {&v->hline, &v->vline}) {
            // The length prefixes keep the two lists apart. Without them, hline [1] with vline [2,
            // 3] and hline [1, 2] with vline [3] would both feed 1, 2, 3.
            h.write_length_prefix(offsets->size());
            for (int64_t offset : *offsets) h.write_i64(offset);
        }
        FieldOps<Smart<Stroke>>::hash(h, v->stroke);
    }
    static bool eq(const std::optional<Augment>& a, const std::optional<Augment>& b) {
        if (a.has_value() != b.has_value()) return false;
        if (!a) return true;
        // After the two checks above both sides hold a value, so the dereferences are valid.
        return a->hline == b->hline && a->vline == b->vline &&
               FieldOps<Smart<Stroke>>::eq(a->stroke, b->stroke);
    }
    static void debug(std::string& out, const std::optional<Augment>& v) {
        if (!v) {
            out += "None";
            return;
        }
        out += "Some(";
        debug_augment(out, *v);
        out += ')';
    }
};

// --- The elements ----------------------------------------------------------------

QUOREL_DEFINE_ELEMENT(MatElem)
QUOREL_DEFINE_ELEMENT(VecElem)
QUOREL_DEFINE_ELEMENT(CasesElem)

const void* MatElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}
const void* VecElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}
const void* CasesElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}

namespace {

// A named argument read through the field type's own cast.
template <class T>
struct FieldCast {
    using Output = T;
    // Turns nothing away up front; a value of the wrong type is refused by cast_from_value, with
    // the field's own error message.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<T> cast_from_value(Value value) {
        // Prefers cast where the field type has one, because its error keeps the hints. Types that
        // offer only from have their plain message wrapped into the hinted form.
        if constexpr (requires { FieldOps<T>::cast(value); }) {
            return FieldOps<T>::cast(value);
        } else {
            auto result = FieldOps<T>::from(value);
            if (!result)
                return std::unexpected(hinted_message_from_text(std::move(result).error()));
            return std::move(*result);
        }
    }
};

// The outer optional says whether the argument was given at all. For an optional field type the
// result is nested, and an explicit none arrives as a present outer value holding an empty inner
// one.
template <class T>
DiagResult<std::optional<T>> named(Arguments& args, std::string_view name) {
    return take_named<FieldCast<T>>(args, name);
}

// Collects the positional arguments as content in their given order. Having none is no error and
// gives an empty list, unlike the lower entries of a binomial.
template <class E>
DiagResult<SharedVector<Content>> content_children(Arguments& args) {
    std::vector<Content> children = QTRY(take_all_positional<ContentCast>(args));
    auto out = SharedVector<Content>::with_capacity(children.size());
    for (Content& child : children) out.push_back(std::move(child));
    return out;
}

SharedVector<Content> display_row(std::span<const Value> items) {
    auto row = SharedVector<Content>::with_capacity(items.size());
    for (const Value& item : items) row.push_back(display_value(item));
    return row;
}

}  // namespace

// Reads the named options, then decides the shape from the positional arguments. If any of them is
// an array, each one is a row; otherwise together they form a single row. No arguments at all give
// one row of width zero.
DiagResult<Content> MatElem::construct(PassContext&, Arguments& args) {
    MatElem mat;
    if (auto delim = QTRY(named<DelimiterPair>(args, "delim"))) mat.delim.set(*delim);
    if (auto align = QTRY(named<HAlignment>(args, "align"))) mat.align.set(*align);
    // Tests only the outer optional, so an explicit none is stored on the element and can override
    // an augmentation from the styles.
    if (auto augment = QTRY(named<std::optional<Augment>>(args, "augment")))
        mat.augment.set(std::move(*augment));
    auto gap = QTRY(named<Relative>(args, "gap"));
    auto row_gap = QTRY(named<Relative>(args, "row-gap"));
    auto column_gap = QTRY(named<Relative>(args, "column-gap"));
    // The specific gap wins over the general one: gap 1em with column-gap 2em gives rows 1em and
    // columns 2em. The general gap is not stored itself, and if neither is given the field stays
    // unset.
    if (auto rows = row_gap ? row_gap : gap) mat.row_gap.set(*rows);
    if (auto columns = column_gap ? column_gap : gap) mat.column_gap.set(*columns);

    // Each value keeps its span, so that a bad row can be reported at its own position and not at
    // the whole call.
    auto items = QTRY(take_all_positional<Spanned<Castable<Value>>>(args));
    const bool nested = std::any_of(items.begin(), items.end(), [](const auto& item) {
        return item.value.template is<Array>();
    });
    std::vector<SharedVector<Content>> rows;
    std::size_t width = 0;
    if (nested) {
        rows.reserve(items.size());
        for (const auto& item : items) {
            const Array* array = item.value.get_if<Array>();
            // One array commits the whole call to rows, so (1, 2), 3 fails at the 3 and does not
            // treat it as a one-cell row.
            if (!array)
                return hinted_error_at_span(
                    item.span,
                    describe_cast_error(AcceptedInput::of_type(NativeTypeId::array), item.value));
            rows.push_back(display_row(array->items().as_span()));
            width = std::max(width, rows.back().size());
        }
    } else {
        std::vector<Value> values;
        values.reserve(items.size());
        for (auto& item : items) values.push_back(std::move(item.value));
        rows.push_back(display_row(values));
        width = rows.back().size();
    }
    // Padding makes every row as wide as the widest: bound the product first.
    uint64_t cells = 0;
    // The overflow test comes first because a wrapped product could look small enough to pass. The
    // bound matters even for short input: one row of 1000 entries beside 999 rows of one entry is
    // 1999 values, but pads to 1,000,000 cells.
    if (__builtin_mul_overflow(uint64_t(rows.size()), uint64_t(width), &cells) ||
        cells > kMaxMatrixCells)
        return error_at_span(args.span, SharedString("matrix is too large (at most " +
                                                     std::to_string(kMaxMatrixCells) + " cells)"));
    const Content empty = empty_content();
    mat.rows = MatrixRows::with_capacity(rows.size());
    // Fills short rows on the right: (1, 2, 3), (4) turns the second into 4 and two empty cells.
    // Afterwards all rows have the same length, so a column index valid for one is valid for the
    // others.
    for (SharedVector<Content>& row : rows) {
        while (row.size() < width) row.push_back(empty);
        mat.rows.push_back(std::move(row));
    }
    return make_content(std::move(mat));
}

// The counterpart of construct for set rules: the same names and the same gap fallback, but each
// given option becomes a style entry under the matrix record. Positional arguments are not read. A
// change to the options in construct has to be made here as well, or the two forms would drift
// apart.
DiagResult<Styles> MatElem::set(PassContext&, Arguments& args) {
    Styles styles;
    const ElementRecord& r = record();
    if (auto delim = QTRY(named<DelimiterPair>(args, "delim")))
        push_style_property(styles, r, element_field_id<MatElem>("delim"), *delim);
    if (auto align = QTRY(named<HAlignment>(args, "align")))
        push_style_property(styles, r, element_field_id<MatElem>("align"), *align);
    if (auto augment = QTRY(named<std::optional<Augment>>(args, "augment")))
        push_style_property(styles, r, element_field_id<MatElem>("augment"), std::move(*augment));
    auto gap = QTRY(named<Relative>(args, "gap"));
    auto row_gap = QTRY(named<Relative>(args, "row-gap"));
    auto column_gap = QTRY(named<Relative>(args, "column-gap"));
    if (auto rows = row_gap ? row_gap : gap)
        push_style_property(styles, r, element_field_id<MatElem>("row-gap"), *rows);
    if (auto columns = column_gap ? column_gap : gap)
        push_style_property(styles, r, element_field_id<MatElem>("column-gap"), *columns);
    return styles;
}

DiagResult<Content> VecElem::construct(PassContext&, Arguments& args) {
    VecElem vec;
    if (auto delim = QTRY(named<DelimiterPair>(args, "delim"))) vec.delim.set(*delim);
    if (auto align = QTRY(named<HAlignment>(args, "align"))) vec.align.set(*align);
    // A vector has a single gap field, so it is stored directly with no row and column fallback.
    if (auto gap = QTRY(named<Relative>(args, "gap"))) vec.gap.set(*gap);
    vec.children = QTRY(content_children<VecElem>(args));
    return make_content(std::move(vec));
}

// Follows the vector's pattern, with reverse in place of align. Options left out stay unset, so
// the cases_ readers can take them from the styles.
DiagResult<Content> CasesElem::construct(PassContext&, Arguments& args) {
    CasesElem cases;
    if (auto delim = QTRY(named<DelimiterPair>(args, "delim"))) cases.delim.set(*delim);
    if (auto reverse = QTRY(named<bool>(args, "reverse"))) cases.reverse.set(*reverse);
    if (auto gap = QTRY(named<Relative>(args, "gap"))) cases.gap.set(*gap);
    cases.children = QTRY(content_children<CasesElem>(args));
    return make_content(std::move(cases));
}

// --- Typed readers ----------------------------------------------------------------

#define QUOREL_MATRIX_READER(Type, Elem, fn, name)                                  \
    Type fn(const Elem& element, const StyleChain& styles) {                        \
        return resolved_field<Elem, element_field_id<Elem>(name)>(element, styles); \
    }
// Each line expands to one function that resolves a field from the element and the style chain;
// the type must be the one the field resolves to. There is no reader for a matrix's general gap,
// because construct and set have already split it into row-gap and column-gap.
QUOREL_MATRIX_READER(DelimiterPair, MatElem, mat_delim, "delim")
QUOREL_MATRIX_READER(HAlignment, MatElem, mat_align, "align")
QUOREL_MATRIX_READER(std::optional<Augment>, MatElem, mat_augment, "augment")
QUOREL_MATRIX_READER(Relative, MatElem, mat_row_gap, "row-gap")
QUOREL_MATRIX_READER(Relative, MatElem, mat_column_gap, "column-gap")
QUOREL_MATRIX_READER(DelimiterPair, VecElem, vec_delim, "delim")
QUOREL_MATRIX_READER(HAlignment, VecElem, vec_align, "align")
QUOREL_MATRIX_READER(Relative, VecElem, vec_gap, "gap")
QUOREL_MATRIX_READER(DelimiterPair, CasesElem, cases_delim, "delim")
QUOREL_MATRIX_READER(bool, CasesElem, cases_reverse, "reverse")
QUOREL_MATRIX_READER(Relative, CasesElem, cases_gap, "gap")
#undef QUOREL_MATRIX_READER

}  // namespace quorel
