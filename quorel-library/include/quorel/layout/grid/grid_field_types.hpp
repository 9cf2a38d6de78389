/*
 * Specialises FieldOps for the field types of grids and tables, so that generic element code can
 * carry a field between a document value and its C++ type, list the accepted types, hash, compare
 * and print it. A cast gives the field type or an error with hints; where there is a `from`, it
 * runs the same cast and narrows the result to a plain message. The specialisations hold no
 * mutable state, and they either forward to free functions or spell the steps out. Values that
 * `eq` calls equal must feed `hash` the same sequence, so the two have to be changed together.
 */
#pragma once
// Element field types of the grid and table families: the cell-wise
// settings, a cell's per-side strokes, track size lists and the auto-or
// counts of cells and lines. A style property boxes them by these
// operations: hashing feeds the form or presence first, a list's length
// before its items, then the fields in order; a boxed copy shares strokes,
// paints and functions and copies lists. Include only in element definition
// files (it pulls in element_define.hpp).
#include <span>
#include <string>
#include <string_view>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/count_field_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/grid/cell_sides.hpp"
#include "quorel/layout/grid/cellwise.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/layout/sides_fields.hpp"
#include "quorel/layout/track_sizings.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

namespace grid_fields {

using ::quorel::message_only;

// The operations every cell-wise setting shares; `Cast` reads a document
// value, `Ids` lists what it accepts.
template <class Setting, HintedMessageResult<Setting> (*Cast)(Value), NativeTypeId... Ids>
struct CellwiseOps {
    static Value into(const Setting& v) { return cellwise_into_value(v); }
    // `Cast` takes its Value by value, so the argument is copied here and the caller's stays
    // untouched.
    static HintedMessageResult<Setting> cast(const Value& v) { return Cast(v); }
    static MessageResult<Setting> from(const Value& v) { return message_only(Cast(v)); }
    static std::span<const NativeTypeId> accepts() {
        // Static storage keeps the array alive after the call, which the returned span needs
        // because it does not own its items. The pack must hold at least one id, as an array
        // cannot be empty.
        static constexpr NativeTypeId ids[] = {Ids...};
        return ids;
    }
    // The helpers for hashing, comparing, printing and `into` have one name for all settings, so a
    // new Setting must be accepted by each of them.
    static void hash(Hasher128& h, const Setting& v) { hash_cellwise(h, v); }
    static bool eq(const Setting& a, const Setting& b) { return cellwise_equals(a, b); }
    static void debug(std::string& out, const Setting& v) { debug_cellwise(out, v); }
};

}  // namespace grid_fields

// Only the cast and the ids are chosen here; the base does the rest. The ids take no part in the
// cast, so a form added to `cast_cellwise_fill` has to be added to this list by hand.
template <>
struct FieldOps<CellwiseFill>
    : grid_fields::CellwiseOps<CellwiseFill, &cast_cellwise_fill, NativeTypeId::color,
                               NativeTypeId::gradient, NativeTypeId::tiling, NativeTypeId::none,
                               NativeTypeId::array, NativeTypeId::function> {};

// Lists auto where fill and stroke list none: an alignment is not absent but left to the
// surroundings.
template <>
struct FieldOps<CellwiseAlign>
    : grid_fields::CellwiseOps<CellwiseAlign, &cast_cellwise_align, NativeTypeId::alignment,
                               NativeTypeId::auto_, NativeTypeId::array, NativeTypeId::function> {};

// Neither auto nor none is listed. A single cell's inset, `Smart<SidesRel>` below, does list auto,
// since it can fall back to the table's.
template <>
struct FieldOps<CellwiseInset>
    : grid_fields::CellwiseOps<CellwiseInset, &cast_cellwise_inset, NativeTypeId::relative,
                               NativeTypeId::dictionary, NativeTypeId::array,
                               NativeTypeId::function> {};

// The ids of `SidesSharedStroke` below, plus array and function, the two forms that let the stroke
// vary between cells.
template <>
struct FieldOps<CellwiseStroke>
    : grid_fields::CellwiseOps<CellwiseStroke, &cast_cellwise_stroke, NativeTypeId::length,
                               NativeTypeId::color, NativeTypeId::gradient, NativeTypeId::tiling,
                               NativeTypeId::dictionary, NativeTypeId::stroke, NativeTypeId::none,
                               NativeTypeId::array, NativeTypeId::function> {};

// A cell's own strokes.
template <>
struct FieldOps<SidesSharedStroke> {
    static Value into(const SidesSharedStroke& v) { return sides_stroke_into_value(v); }
    static HintedMessageResult<SidesSharedStroke> cast(const Value& v) {
        return cast_sides_stroke(v);
    }
    static MessageResult<SidesSharedStroke> from(const Value& v) {
        return grid_fields::message_only(cast_sides_stroke(v));
    }
    static std::span<const NativeTypeId> accepts() {
        // Auto is not listed: a cell's stroke is folded over the table's instead of replacing it,
        // so inheriting needs no value of its own.
        static constexpr NativeTypeId ids[] = {NativeTypeId::length,     NativeTypeId::color,
                                               NativeTypeId::gradient,   NativeTypeId::tiling,
                                               NativeTypeId::dictionary, NativeTypeId::stroke,
                                               NativeTypeId::none};
        return ids;
    }
    // Must feed the same data for any two values that `sides_stroke_equals` accepts as equal.
    static void hash(Hasher128& h, const SidesSharedStroke& v) { hash_sides_shared_stroke(h, v); }
    static bool eq(const SidesSharedStroke& a, const SidesSharedStroke& b) {
        return sides_stroke_equals(a, b);
    }
    static void debug(std::string& out, const SidesSharedStroke& v) { sides_stroke_debug(out, v); }
};

// `columns`, `rows` and the gutters.
template <>
struct FieldOps<TrackSizings> {
    static Value into(const TrackSizings& v) { return Value(collect_track_sizings(v)); }
    static HintedMessageResult<TrackSizings> cast(const Value& v) { return cast_track_sizings(v); }
    static MessageResult<TrackSizings> from(const Value& v) {
        return grid_fields::message_only(cast_track_sizings(v));
    }
    static std::span<const NativeTypeId> accepts() {
        // The integer is a shorthand for a count: for `columns`, 3 means three auto-sized tracks.
        static constexpr NativeTypeId ids[] = {NativeTypeId::auto_, NativeTypeId::relative,
                                               NativeTypeId::fraction, NativeTypeId::int_,
                                               NativeTypeId::array};
        return ids;
    }
    static void hash(Hasher128& h, const TrackSizings& v) {
        // The count goes first so that a list cannot be confused with a longer one that starts the
        // same way, nor its items with the data of the next field.
        h.write_length_prefix(v.sizes.size());
        for (const SizeSpec& size : v.sizes) {
            // The index of the active alternative keeps a relative size and a fraction with the
            // same number apart. Auto matches neither branch below and feeds its index alone: auto
            // followed by 1fr gives the count 2, auto's index, the fraction's index and 1.0.
            h.write_u64(size.size.index());
            // The three parts are independent, so each is fed: 50% + 2em gives 0.5, 0 and 2, while
            // 50% + 2pt has its length in the second place and 0 in the third.
            if (const Relative* rel = size.as_rel()) {
                h.write_f64(rel->ratio.get());
                h.write_f64(rel->length.abs.to_raw());
                h.write_f64(rel->length.em.get());
            } else if (const Fraction* fr = size.as_fr()) {
                h.write_f64(fr->get());
            }
        }
    }
    // The type's own operator== has to agree with the hash above on count, order, kinds and
    // numbers.
    static bool eq(const TrackSizings& a, const TrackSizings& b) { return a == b; }
    static void debug(std::string& out, const TrackSizings& v) {
        out += "TrackSizings([";
        for (std::size_t i = 0; i < v.sizes.size(); ++i) {
            // No separator before the first item; an empty list prints as `TrackSizings([])`.
            if (i) out += ", ";
            out += v.sizes[i].debug();
        }
        out += "])";
    }
};

// A cell's own inset: auto, or sides of relative lengths.
template <>
struct FieldOps<Smart<SidesRel>> {
    static Value into(const Smart<SidesRel>& v) {
        // `custom` may be read only once auto is ruled out; the operations below test in the same
        // order.
        return v.is_auto() ? Value(AutoValue{}) : sides_into_value(*v.custom);
    }
    static HintedMessageResult<Smart<SidesRel>> cast(const Value& v) {
        if (v.is<AutoValue>()) return Smart<SidesRel>::automatic();
        // Checking the type first sends a wrong one to the error below, whose list includes auto.
        // A dictionary passes this test and can still fail on its entries, in which case the error
        // of `cast_sides_of_relative` is returned.
        if (v.is<Dictionary>() || Castable<Relative>::can_cast(v))
            return Smart<SidesRel>::of(QTRY(cast_sides_of_relative(v)));
        // The message is built from `accepts()`, so that list must match the tests above and also
        // shapes what the user reads.
        return std::unexpected(describe_types_cast_error(accepts(), v));
    }
    static MessageResult<Smart<SidesRel>> from(const Value& v) {
        return grid_fields::message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::relative, NativeTypeId::dictionary,
                                               NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<SidesRel>& v) {
        // True stands for auto and nothing follows it; a custom value feeds false and then its
        // sides. The optional stroke below uses the opposite flag, true for a value that is
        // present.
        h.write_bool(v.is_auto());
        if (!v.is_auto()) hash_sides_rel(h, *v.custom);
    }
    static bool eq(const Smart<SidesRel>& a, const Smart<SidesRel>& b) {
        // Settles each case with an auto in it: two autos are equal, an auto and a custom value
        // are not. Past this line both custom values exist and can be dereferenced.
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        return sides_rel_equals(*a.custom, *b.custom);
    }
    static void debug(std::string& out, const Smart<SidesRel>& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        out += "Custom(";
        debug_sides_rel(out, *v.custom);
        out += ')';
    }
};

// A cell's own alignment: auto, or an alignment.
template <>
struct FieldOps<Smart<Alignment>> {
    static Value into(const Smart<Alignment>& v) {
        return v.is_auto() ? Value(AutoValue{}) : alignment_value(*v.custom);
    }
    static HintedMessageResult<Smart<Alignment>> cast(const Value& v) {
        // The whole decision lies with the Castable, unlike the inset's cast above, so the ids
        // below have to be kept in step with it.
        return Castable<Smart<Alignment>>::cast_from_value(v);
    }
    static MessageResult<Smart<Alignment>> from(const Value& v) {
        return grid_fields::message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::alignment, NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<Alignment>& v) {
        h.write_bool(v.is_auto());
        // The qualification is needed: inside this class a plain `hash` finds the member function
        // and hides the namespace's overloads.
        if (!v.is_auto()) quorel::hash(h, *v.custom);
    }
    static bool eq(const Smart<Alignment>& a, const Smart<Alignment>& b) {
        // Auto is covered through `custom` alone, so `custom` must be empty whenever `is_auto()`
        // holds.
        return a.custom == b.custom;
    }
    static void debug(std::string& out, const Smart<Alignment>& v) {
        out += v.is_auto() ? std::string("Auto") : "Custom(" + v.custom->debug() + ")";
    }
};

// A line's stroke: none, or a shared stroke.
template <>
struct FieldOps<std::optional<SharedStroke>> {
    static Value into(const std::optional<SharedStroke>& v) {
        // The first dereference opens the optional, the second the shared stroke, so a present
        // value must hold a non-null stroke. `hash` and `debug` rely on this too.
        return v ? stroke_into_value(**v) : Value(NoneValue{});
    }
    static HintedMessageResult<std::optional<SharedStroke>> cast(const Value& v) {
        return cast_optional_shared_stroke(v);
    }
    static MessageResult<std::optional<SharedStroke>> from(const Value& v) {
        return grid_fields::message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        // None is a choice with an effect here: a line with this stroke removes lines placed
        // earlier across its range.
        static constexpr NativeTypeId ids[] = {NativeTypeId::length,     NativeTypeId::color,
                                               NativeTypeId::gradient,   NativeTypeId::tiling,
                                               NativeTypeId::dictionary, NativeTypeId::stroke,
                                               NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, const std::optional<SharedStroke>& v) {
        h.write_bool(v.has_value());
        // Feeds the stroke's parts and not its address, so equal strokes in separate objects hash
        // alike, as `eq` requires.
        if (v) hash_stroke_parts(**v, h);
    }
    static bool eq(const std::optional<SharedStroke>& a, const std::optional<SharedStroke>& b) {
        if (!a || !b) return a.has_value() == b.has_value();
        // Copies of one shared stroke are settled by address; distinct objects go on to a
        // comparison of their values.
        return a->get() == b->get() || strokes_equal(**a, **b);
    }
    static void debug(std::string& out, const std::optional<SharedStroke>& v) {
        if (!v) {
            out += "None";
            return;
        }
        out += "Some(";
        debug_stroke(out, **v, false);
        out += ')';
    }
};

namespace grid_fields {

// Operations for an enumeration of the sides a line may be drawn on. The document sees a general
// alignment: `ToAlignment` widens the value on the way out, and `Cast` narrows it on the way in,
// which can fail although the value has the accepted type.
template <class T, HintedMessageResult<T> (*Cast)(Value), Alignment (*ToAlignment)(T),
          std::string_view (*Name)(T)>
struct OuterAlignmentOps {
    static Value into(T v) { return alignment_value(ToAlignment(v)); }
    static HintedMessageResult<T> cast(const Value& v) { return Cast(v); }
    static MessageResult<T> from(const Value& v) { return message_only(Cast(v)); }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::alignment};
        return ids;
    }
    // One byte is fed, so the enumerators need distinct values from 0 to 255.
    static void hash(Hasher128& h, T v) { h.write_u8(static_cast<uint8_t>(v)); }
    static bool eq(T a, T b) { return a == b; }
    static void debug(std::string& out, T v) {
        std::string_view name = Name(v);
        // Capitalises by ASCII arithmetic: 't' gives 116 - 97 + 65 = 84, which is 'T'. `Name` must
        // therefore return a non-empty text that starts with a lowercase ASCII letter.
        out += static_cast<char>(name[0] - 'a' + 'A');
        out += name.substr(1);
    }
};

inline Alignment outer_v_alignment(OuterVAlignment v) {
    // Whatever is not Top becomes Bottom, so a third enumerator would be mapped without notice.
    return Alignment::v(v == OuterVAlignment::Top ? VAlignment::Top : VAlignment::Bottom);
}
inline Alignment outer_h_alignment(OuterHAlignment v) {
    // Indexed by the enumerator's integer value: the entries must follow the order of
    // `OuterHAlignment`, and its values must stay within 0 to 3. A new enumerator without an entry
    // would read past the end.
    static constexpr HAlignment of[] = {HAlignment::Start, HAlignment::Left, HAlignment::Right,
                                        HAlignment::End};
    return Alignment::h(of[static_cast<int>(v)]);
}
// Has exactly the function type that the `Name` parameter takes, as a template argument must.
inline std::string_view outer_v_name(OuterVAlignment v) {
    return outer_v_alignment_name(v);
}
inline std::string_view outer_h_name(OuterHAlignment v) {
    return outer_h_alignment_name(v);
}

}  // namespace grid_fields

// Serves the `position` of horizontal lines, where the choice is between the two sides of a row
// boundary.
template <>
struct FieldOps<OuterVAlignment>
    : grid_fields::OuterAlignmentOps<OuterVAlignment, &cast_hline_position,
                                     &grid_fields::outer_v_alignment, &grid_fields::outer_v_name> {
};
// The counterpart for vertical lines, with four values because Start and End stand beside Left and
// Right.
template <>
struct FieldOps<OuterHAlignment>
    : grid_fields::OuterAlignmentOps<OuterHAlignment, &cast_vline_position,
                                     &grid_fields::outer_h_alignment, &grid_fields::outer_h_name> {
};

// The children of grids, headers and footers read as their contents; two
// compare equal when of the same kind with equal contents.
template <>
struct FieldOps<GridItemInput> {
    // The kind is not passed on separately, so a cast back has to tell lines from cells by the
    // content itself.
    static Value into(const GridItemInput& v) { return Value(v.content); }
    static HintedMessageResult<GridItemInput> cast(const Value& v) { return cast_grid_item(v); }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::content};
        return ids;
    }
    static void hash(Hasher128& h, const GridItemInput& v) {
        h.write_u8(static_cast<uint8_t>(v.kind));
        hash_content(h, v.content);
    }
    static bool eq(const GridItemInput& a, const GridItemInput& b) {
        return a.kind == b.kind && content_eq(a.content, b.content);
    }
    static void debug(std::string& out, const GridItemInput& v) {
        // Indexed by the kind's integer value; the names must keep the order of the enumerators.
        static constexpr std::string_view names[] = {"HLine", "VLine", "Cell"};
        out += names[static_cast<int>(v.kind)];
        out += '(';
        debug_content(v.content, out);
        out += ')';
    }
};

template <>
struct FieldOps<GridChildInput> {
    static Value into(const GridChildInput& v) { return Value(v.content); }
    static HintedMessageResult<GridChildInput> cast(const Value& v) { return cast_grid_child(v); }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::content};
        return ids;
    }
    static void hash(Hasher128& h, const GridChildInput& v) {
        h.write_u8(static_cast<uint8_t>(v.kind));
        // `item` counts only for an Item, so a header or footer leaves it out. `eq` ignores it in
        // the same case, and whatever value is left in it there affects neither result.
        if (v.kind == GridChildInput::Kind::Item) h.write_u8(static_cast<uint8_t>(v.item));
        hash_content(h, v.content);
    }
    static bool eq(const GridChildInput& a, const GridChildInput& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == GridChildInput::Kind::Item && a.item != b.item) return false;
        return content_eq(a.content, b.content);
    }
    static void debug(std::string& out, const GridChildInput& v) {
        // Items print through their own operations, giving nested text such as `Item(Cell(...))`.
        // Of the other kinds, any that is not Header prints as Footer.
        if (auto item = v.as_item()) {
            out += "Item(";
            FieldOps<GridItemInput>::debug(out, *item);
            out += ')';
            return;
        }
        out += v.kind == GridChildInput::Kind::Header ? "Header(" : "Footer(";
        debug_content(v.content, out);
        out += ')';
    }
};

// The resolved cell grid of a grid element: hashed by its contents.
template <>
struct FieldOps<Rc<CellGrid>> {
    // Contents are hashed, but `eq` compares addresses. One grid always matches its own hash,
    // while two grids resolved separately with equal contents hash alike and still compare
    // unequal. The pointer must not be null here or in `debug`.
    static void hash(Hasher128& h, const Rc<CellGrid>& v) { hash_cellgrid(h, *v); }
    static bool eq(const Rc<CellGrid>& a, const Rc<CellGrid>& b) { return a.get() == b.get(); }
    static void debug(std::string& out, const Rc<CellGrid>& v) { debug_cellgrid(out, *v); }
};

}  // namespace quorel
